#include "toolkit/sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "toolkit/floating_point_faults.h"

namespace arflow {
namespace {

// A square matrix from its rows; the lower triangle is set to a marker that a
// sweep must leave alone.
constexpr real kBelowDiagonal = -12345;

Matrix Upper(int n, std::initializer_list<real> upper_by_rows) {
  Matrix m;
  Create1(n, n, m);
  auto it = upper_by_rows.begin();
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) m[i][j] = j >= i ? *it++ : kBelowDiagonal;
  return m;
}

TEST(Sweep, TwoByTwoForwardThenReverse) {
  Matrix m = Upper(2, {4, 2, 3});
  ASSERT_TRUE(Sweep(1, -1, m));
  EXPECT_EQ(m[1][1], -0.25);
  EXPECT_EQ(m[1][2], 0.5);
  EXPECT_EQ(m[2][2], 2);
  EXPECT_EQ(m[2][1], kBelowDiagonal);

  ASSERT_TRUE(Sweep(1, +1, m));
  EXPECT_EQ(m[1][1], 4);
  EXPECT_EQ(m[1][2], 2);
  EXPECT_EQ(m[2][2], 3);
  EXPECT_EQ(m[2][1], kBelowDiagonal);
}

TEST(Sweep, OneByOneBecomesNegatedReciprocal) {
  Matrix m = Upper(1, {3});
  ASSERT_TRUE(Sweep(1, -1, m));
  // -1/3 formed in long double and rounded once: the double nearest -1/3.
  EXPECT_EQ(m[1][1], -1.0 / 3.0);
}

TEST(Sweep1, ScratchHoldsThePivotsRowAndColumnAndTheDirection) {
  Matrix m = Upper(3, {2, 5, 7, 1, 11, 13});
  Vector a;
  Create1(3, a);
  ASSERT_TRUE(Sweep1(3, 2, -1, m.M, a.V));
  EXPECT_EQ(a[1], 5);
  EXPECT_EQ(a[2], -1);
  EXPECT_EQ(a[3], 11);
}

TEST(Sweep1, RefusesPivotsBelowTheFloorAndTouchesNothing) {
  const real nearest = 1e-308;  // just below the long double floor
  const real next = std::nextafter(nearest, 1.0);
  struct Case {
    const char* name;
    real pivot;
    bool accepted;
  };
  const Case cases[] = {
      {"zero", 0.0, false},
      {"negative zero", -0.0, false},
      {"double nearest 1e-308", nearest, false},
      {"negated", -nearest, false},
      {"next double up", next, true},
      {"negated next double", -next, true},
  };
  ASSERT_LT(static_cast<long double>(nearest), EPS2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix m = Upper(2, {c.pivot, 0, 1});
    Vector a;
    Create1(2, a);
    a[1] = 17;
    a[2] = 19;
    EXPECT_EQ(Sweep1(2, 1, -1, m.M, a.V), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(std::signbit(m[1][1]), std::signbit(c.pivot));
      EXPECT_EQ(m[1][1], c.pivot);
      EXPECT_EQ(m[1][2], 0);
      EXPECT_EQ(m[2][2], 1);
      EXPECT_EQ(a[1], 17);
      EXPECT_EQ(a[2], 19);
    }
  }
}

TEST(Sweep, AllIndicesOfAPositiveDefiniteMatrixGiveTheNegatedInverse) {
  // The tridiagonal [2 -1; -1 2 -1; -1 2] has inverse [3 2 1; 2 4 2; 1 2 3] / 4.
  Matrix m = Upper(3, {2, -1, 0, 2, -1, 2});
  for (int k = 1; k <= 3; ++k) ASSERT_TRUE(Sweep(k, -1, m));
  const real inverse[3][3] = {{3, 2, 1}, {2, 4, 2}, {1, 2, 3}};
  for (int i = 1; i <= 3; ++i)
    for (int j = i; j <= 3; ++j) EXPECT_DOUBLE_EQ(m[i][j], -inverse[i - 1][j - 1] / 4);
}

TEST(Sweep, RandomPositiveDefiniteTimesItsSweepIsMinusIdentity) {
  constexpr int n = 12;
  std::mt19937_64 random(7);
  std::normal_distribution<real> normal;
  real b[n][n];
  for (auto& row : b)
    for (real& x : row) x = normal(random);
  // A = B B' + n I is well conditioned.
  real a[n][n];
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      long double s = i == j ? n : 0;
      for (int k = 0; k < n; ++k) s += static_cast<long double>(b[i][k]) * b[j][k];
      a[i][j] = static_cast<real>(s);
    }
  Matrix m;
  Create1(n, n, m);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) m[i][j] = a[i - 1][j - 1];
  // Sweeps on different indices commute: an order other than 1..n serves.
  for (int k : {5, 1, 12, 3, 2, 8, 4, 11, 6, 10, 7, 9}) ASSERT_TRUE(Sweep(k, -1, m));

  auto swept = [&](int i, int j) { return i <= j ? m[i][j] : m[j][i]; };
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      long double s = 0;
      for (int k = 1; k <= n; ++k) s += a[i - 1][k - 1] * static_cast<long double>(swept(k, j));
      EXPECT_NEAR(static_cast<real>(s), i == j ? -1.0 : 0.0, 64 * std::numeric_limits<real>::epsilon())
          << "at " << i << "," << j;
    }
}

TEST(Sweep, AnOverflowingUpdateRaisesTheFault) {
  // a12 * a12 / a11 = 1e20 / 1e-300 is beyond the double range.
  Matrix m = Upper(2, {1e-300, 1e10, 1});
  try {
    Sweep(1, -1, m);
    FAIL() << "no fault";
  } catch (const FloatingPointFault& fault) {
    EXPECT_STREQ(fault.what(), "Floating point overflow");
  }
}

// A block of 16 pivots in a matrix of order 300, so that the border (the
// pivots against the 284 other indices) and the rest are shared among the
// threads. Pivot 3 overflows the square's (5, 5), the border's (200, 5) on
// whichever thread holds index 200, and the rest's (200, 200): the fault is
// Sweep's on every thread count, and no thread's flags outlive the block.
TEST(SweepBlock, ReportsTheFaultOfTheBorderAsSweepDoesOnEveryThreadCount) {
  constexpr int32_t kOrder = 300;
  const auto make = [] {
    Matrix m;
    Create1(kOrder, kOrder, m);
    for (int32_t i = 1; i <= kOrder; ++i)
      for (int32_t j = 1; j <= kOrder; ++j) m[i][j] = j < i ? kBelowDiagonal : i == j ? 1.0 : 1e-3;
    m[3][5] = 1e150;
    m[3][200] = 1e170;
    return m;
  };
  const auto fault_of = [](const auto& sweep) -> std::string {
    try {
      sweep();
    } catch (const FloatingPointFault& fault) {
      return fault.what();
    }
    return "no fault";
  };
  Matrix one_by_one = make();
  EXPECT_EQ(fault_of([&] {
              for (int32_t k = 1; k <= 16; ++k) Sweep(k, -1, one_by_one);
            }),
            "Floating point overflow");
  for (const int32_t threads : {1, 2, 3, 8}) {
    Matrix blocked = make();
    EXPECT_EQ(fault_of([&] { SweepBlock(kOrder, 1, 16, -1, blocked.M, [](int32_t) { return true; }, threads); }),
              "Floating point overflow")
        << threads << " threads";
    EXPECT_EQ(fault_of([] { RaiseFloatingPointFaults(); }), "no fault") << threads << " threads";
  }
}

}  // namespace
}  // namespace arflow
