#include "analysis/exact/mvar_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <limits>
#include <random>

#include "tests/matrix_of.h"
#include "toolkit/column_statistics.h"

namespace arflow {
namespace {

using testing_matrices::MatrixOf;

Matrix RandomSamples(int nt, int nv, unsigned seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<real> normal(0.3, 2.0);
  Matrix x;
  Create1(nt, nv, x);
  for (int t = 1; t <= nt; ++t)
    for (int i = 1; i <= nv; ++i) x[t][i] = normal(random);
  return x;
}

void ExpectSymmetric(const Matrix& m) {
  for (int i = 1; i <= m.NR; ++i)
    for (int j = i + 1; j <= m.NC; ++j) ASSERT_EQ(m[j][i], m[i][j]) << "at " << i << "," << j;
}

// The covariance of the stacked lagged vectors, one full UpDateS per sample.
Matrix ReferenceLaggedCovariance(Matrix& x, int nv, int p) {
  const int dim = nv * (p + 1);
  Matrix s;
  Create1(dim, dim, s);
  FillChar1(s, 0.0);
  SubtractColumnMeans(x);
  Vector v;
  Create1(dim, v);
  for (int t = p + 1; t <= x.NR; ++t) {
    for (int tt = t; tt >= t - p; --tt)
      for (int i = 1; i <= nv; ++i) v[(t - tt) * nv + i] = x[tt][i];
    UpDateS(v, s);
  }
  for (int i = 1; i <= dim; ++i)
    for (int j = i; j <= dim; ++j) s[i][j] = static_cast<real>(s[i][j] / static_cast<long double>(x.NR));
  return s;
}

TEST(AutoCov3, SmallCaseWorkedByHand) {
  // Columns with exact means 0: x1 = 2, 0, -1, -1 and x2 = 1, 1, -1, -1.
  Matrix x = MatrixOf(4, 2, {2, 1, 0, 1, -1, -1, -1, -1});
  Matrix c;
  AutoCov3(x, c, 4, 2, 1);
  // Sums over T = 2..4 of the products of (x1(T), x2(T), x1(T-1), x2(T-1)), over NT = 4.
  const real want[4][4] = {{0.5, 0.5, 0.25, 0},
                           {0.5, 0.75, 0.75, 0.25},
                           {0.25, 0.75, 1.25, 0.75},
                           {0, 0.25, 0.75, 0.75}};
  ASSERT_EQ(c.NR, 4);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(c[i][j], want[i - 1][j - 1]) << i << "," << j;
}

TEST(AutoCov3, OneLaggedVectorIsStillDividedByNT) {
  Matrix x = MatrixOf(2, 2, {1, 3, -1, -3});
  Matrix c;
  AutoCov3(x, c, 2, 2, 1);
  // The one vector (x(2), x(1)) = (-1, -3, 1, 3), squared over NT = 2.
  EXPECT_EQ(c[1][1], 0.5);
  EXPECT_EQ(c[2][4], -4.5);
  EXPECT_EQ(c[4][4], 4.5);
}

TEST(AutoCov3, TilesAndChunksGiveTheBitsOfOneUpdatePerSample) {
  struct Case {
    int nt, nv, p;
  };
  // Orders of 96 and more span several tiles; NT crosses chunk borders.
  const Case cases[] = {{5, 2, 1}, {64, 3, 2}, {65, 3, 2}, {300, 7, 14}, {1000, 20, 5}, {130, 97, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "NT " << k.nt << " NV " << k.nv << " P " << k.p);
    Matrix x = RandomSamples(k.nt, k.nv, static_cast<unsigned>(k.nt + k.nv));
    Matrix y = RandomSamples(k.nt, k.nv, static_cast<unsigned>(k.nt + k.nv));
    Matrix want = ReferenceLaggedCovariance(y, k.nv, k.p);
    Matrix c;
    AutoCov3(x, c, k.nt, k.nv, k.p);
    const int dim = k.nv * (k.p + 1);
    for (int i = 1; i <= dim; ++i)
      for (int j = i; j <= dim; ++j) ASSERT_EQ(c[i][j], want[i][j]) << "at " << i << "," << j;
    ExpectSymmetric(c);
  }
}

TEST(AutoCov3, ReturnsTheSamplesCentred) {
  Matrix x = RandomSamples(500, 3, 11);
  Matrix c;
  AutoCov3(x, c, 500, 3, 2);
  for (int i = 1; i <= 3; ++i) {
    long double sum = 0;
    for (int t = 1; t <= 500; ++t) sum += x[t][i];
    EXPECT_NEAR(static_cast<real>(sum / 500), 0.0, 1e-15) << "column " << i;
  }
}

TEST(AutoCovMatToPartial, SmallCaseWorkedByHand) {
  Matrix x = MatrixOf(4, 2, {2, 1, 0, 1, -1, -1, -1, -1});
  Matrix c;
  AutoCov3(x, c, 4, 2, 1);
  AutoCovMatToPartial(c, 2, 1);
  ExpectSymmetric(c);
  auto store = std::make_unique<TMatMat>();
  AutoCovMatToFunc3(2, 1, c, *store);
  // C0p Cpp^-1 and C00 - C0p Cpp^-1 Cp0, worked with fractions.
  const real sigma[2][2] = {{0.375, 0.25}, {0.25, 1.0 / 6}};
  const real a1[2][2] = {{0.5, -0.5}, {1, -2.0 / 3}};
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) {
      EXPECT_NEAR((*store)[1][i][j], sigma[i - 1][j - 1], 4 * std::numeric_limits<real>::epsilon());
      EXPECT_NEAR((*store)[2][i][j], a1[i - 1][j - 1], 4 * std::numeric_limits<real>::epsilon());
    }
}

TEST(MvarFit, RecoversTheModelThatMadeTheData) {
  // X(t) = A X(t-1) + E(t), E ~ N(0, Sigma): series 1 drives series 2.
  const real a[2][2] = {{0.5, 0.0}, {0.4, -0.3}};
  const real sigma[2][2] = {{1.0, 0.3}, {0.3, 0.5}};
  const real l21 = sigma[1][0], l22 = std::sqrt(sigma[1][1] - l21 * l21);  // Cholesky of Sigma
  constexpr int nt = 200000;
  std::mt19937_64 random(5);
  std::normal_distribution<real> normal;
  Matrix x;
  Create1(nt, 2, x);
  real prev[2] = {0, 0};
  for (int t = 1; t <= nt; ++t) {
    const real z1 = normal(random), z2 = normal(random);
    const real e[2] = {z1, l21 * z1 + l22 * z2};
    for (int i = 0; i < 2; ++i) x[t][i + 1] = a[i][0] * prev[0] + a[i][1] * prev[1] + e[i];
    prev[0] = x[t][1];
    prev[1] = x[t][2];
  }
  Matrix c;
  AutoCov3(x, c, nt, 2, 1);
  AutoCovMatToPartial(c, 2, 1);
  auto store = std::make_unique<TMatMat>();
  AutoCovMatToFunc3(2, 1, c, *store);
  // Standard errors are about 1/sqrt(nt) = 0.0022; allow five of them.
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) {
      EXPECT_NEAR((*store)[2][i][j], a[i - 1][j - 1], 0.011) << "A_1 at " << i << "," << j;
      EXPECT_NEAR((*store)[1][i][j], sigma[i - 1][j - 1], 0.011) << "Sigma at " << i << "," << j;
    }
}

TEST(AutoCovMatToPartial, SingularPivotsNameTheirIndex) {
  struct Case {
    const char* name;
    int nt, nv, p;
    int zero_series;  // 0: none
    int index;
    const char* explanation;
  };
  const Case cases[] = {
      {"one sample, P = 1", 1, 2, 1, 0, 3, "series 1 is constant"},
      {"NT = P = 3", 3, 3, 3, 0, 4, "series 1 is constant"},
      {"series 2 all zero", 50, 3, 2, 2, 5, "series 2 is constant"},
      {"series 1 all zero", 50, 2, 1, 1, 3, "series 1 is constant"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Matrix x = RandomSamples(k.nt, k.nv, 3);
    if (k.zero_series != 0)
      for (int t = 1; t <= k.nt; ++t) x[t][k.zero_series] = 4;  // centred to exact zeros
    Matrix c;
    AutoCov3(x, c, k.nt, k.nv, k.p);
    try {
      AutoCovMatToPartial(c, k.nv, k.p);
      FAIL() << "no failure";
    } catch (const SweepFailure& failure) {
      EXPECT_EQ(failure.index(), k.index);
      EXPECT_EQ(std::string(failure.what()),
                "Failed partial inverse sweep# " + std::to_string(k.index) + "\n" + k.explanation);
    }
  }
}

// Series that rounding lets past the sweep's floor: each is, to rounding, a
// combination of the others, or constant with a mean that isn't exact.
TEST(AutoCovMatToPartial, RefusesSeriesThatAreCombinationsOfTheOthers) {
  struct Case {
    const char* name;
    int nv;
    std::function<void(Matrix&, int t)> make;  // sets the dependent series of row t
    int index;
    std::string explanation;
  };
  const std::string combination = " is a linear combination of the other series (an average reference does this): "
                                  "leave one series out";
  const Case cases[] = {
      {"average reference", 5,
       [](Matrix& x, int t) {
         long double mean = 0;
         for (int i = 1; i <= 5; ++i) mean += x[t][i];
         for (int i = 1; i <= 5; ++i) x[t][i] = static_cast<real>(x[t][i] - mean / 5);
       },
       10, "series 5 at lag 1" + combination},
      {"two identical series", 3, [](Matrix& x, int t) { x[t][3] = x[t][2]; }, 6, "series 3 at lag 1" + combination},
      {"three times another plus one", 3, [](Matrix& x, int t) { x[t][2] = 3 * x[t][1] + 1; }, 5,
       "series 2 at lag 1" + combination},
      // The long double sum of 5000 times 0.3 is rounded: its mean misses 0.3.
      {"constant 0.3", 3, [](Matrix& x, int t) { x[t][2] = 0.3; }, 5, "series 2 is constant"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    constexpr int nt = 5000;
    Matrix x = RandomSamples(nt, k.nv, 8);
    for (int t = 1; t <= nt; ++t) k.make(x, t);
    Matrix c;
    AutoCov3(x, c, nt, k.nv, 2);
    try {
      AutoCovMatToPartial(c, k.nv, 2);
      FAIL() << "no failure";
    } catch (const SweepFailure& failure) {
      EXPECT_EQ(failure.index(), k.index);
      const std::string message = failure.what();
      // Rounding decides whether the pivot also fell below the floor.
      const std::string floor_line = "Failed partial inverse sweep# " + std::to_string(k.index) + "\n";
      EXPECT_TRUE(message == k.explanation || message == floor_line + k.explanation) << message;
    }
  }
}

// A generated signal is a combination of its own earlier values, found at a
// later lag than any reference makes: its explanation claims no reference.
// A ramp follows x(t) = 2 x(t-1) - x(t-2), failing at lag 3; a sine plus its
// mean needs three earlier values, failing at lag 4.
TEST(AutoCovMatToPartial, ExplainsAGeneratedSignalWithoutTheReferenceHint) {
  struct Case {
    const char* name;
    real (*signal)(int t);
    int index;  // lag * 2 + series 2
    const char* explanation;
  };
  const Case cases[] = {
      {"ramp", [](int t) { return static_cast<real>(0.01 * t); }, 8,
       "series 2 at lag 3 is, to rounding, a combination of the values before it, as a generated signal (a sine, a "
       "ramp) is: leave it out"},
      {"sine", [](int t) { return static_cast<real>(std::sin(0.3 * t)); }, 10,
       "series 2 at lag 4 is, to rounding, a combination of the values before it, as a generated signal (a sine, a "
       "ramp) is: leave it out"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    constexpr int nt = 2000;
    Matrix x = RandomSamples(nt, 2, 11);
    for (int t = 1; t <= nt; ++t) x[t][2] = k.signal(t);
    Matrix c;
    AutoCov3(x, c, nt, 2, 4);
    try {
      AutoCovMatToPartial(c, 2, 4);
      FAIL() << "no failure";
    } catch (const SweepFailure& failure) {
      EXPECT_EQ(failure.index(), k.index);
      const std::string message = failure.what();
      const std::string floor_line = "Failed partial inverse sweep# " + std::to_string(k.index) + "\n";
      EXPECT_TRUE(message == k.explanation || message == floor_line + k.explanation) << message;
      EXPECT_TRUE(failure.ExplanationFirst() == k.explanation ||
                  failure.ExplanationFirst() == std::string(k.explanation) + " (Failed partial inverse sweep# " +
                                                    std::to_string(k.index) + ")")
          << failure.ExplanationFirst();
    }
  }
}

TEST(AutoCovMatToPartial, KeepsSeriesThatAreCloseButRecorded) {
  // Series 2 follows series 1 with a residue of 1e-5 of its spread, a pivot
  // near 1e-10 of its diagonal: strongly related, still a series of its own.
  constexpr int nt = 5000;
  Matrix x = RandomSamples(nt, 3, 9);
  Matrix noise = RandomSamples(nt, 1, 10);
  for (int t = 1; t <= nt; ++t) x[t][2] = x[t][1] + 1e-5 * noise[t][1];
  Matrix c;
  AutoCov3(x, c, nt, 3, 2);
  EXPECT_NO_THROW(AutoCovMatToPartial(c, 3, 2));
}

TEST(SweepLaggedIndex, LeavesTheMatrixAsItWasWhenItRefuses) {
  // Lag 1 of series 2 equals lag 1 of series 1: index 4 is a copy of index 3.
  Matrix c = MatrixOf(4, 4, {2, 1, 1, 1,  //
                             1, 2, 1, 1,  //
                             1, 1, 1, 1,  //
                             1, 1, 1, 1});
  SweepLaggedIndex(c, 2, 3, 1);
  EXPECT_EQ(c[4][4], 0);  // 1 - 1*1/1, exactly
  const Matrix before = MatrixOf(4, 4, {c[1][1], c[1][2], c[1][3], c[1][4], c[2][1], c[2][2], c[2][3], c[2][4],
                                        c[3][1], c[3][2], c[3][3], c[3][4], c[4][1], c[4][2], c[4][3], c[4][4]});
  EXPECT_THROW(SweepLaggedIndex(c, 2, 4, 1), SweepFailure);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(c[i][j], before[i][j]) << i << "," << j;
}

}  // namespace
}  // namespace arflow
