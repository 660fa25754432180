#include "toolkit/column_statistics.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/matrix_of.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/parallel_for.h"

namespace arflow {
namespace {

using testing_matrices::MatrixOf;

TEST(UpDateS, AddsTheOuterProductToTheUpperTriangle) {
  Vector v;
  Create1(2, v);
  v[1] = 1;
  v[2] = 2;
  Matrix s = MatrixOf(2, 2, {0, 0, 0, 0});
  UpDateS(v, s);
  EXPECT_EQ(s[1][1], 1);
  EXPECT_EQ(s[1][2], 2);
  EXPECT_EQ(s[2][2], 4);
  EXPECT_EQ(s[2][1], 0);
  UpDateS(v, s);
  EXPECT_EQ(s[1][1], 2);
  EXPECT_EQ(s[1][2], 4);
  EXPECT_EQ(s[2][2], 8);
  EXPECT_EQ(s[2][1], 0);
}

TEST(UpDateS, RoundsProductAndSumOnce) {
  // a*a = 1 + 2^-29 + 2^-60 is exact in long double but not in double, so a
  // double product would lose the 2^-60 before -1 is added.
  Vector v;
  Create1(1, v);
  v[1] = 1 + std::ldexp(1.0, -30);
  Matrix s = MatrixOf(1, 1, {-1});
  UpDateS(v, s);
  EXPECT_EQ(s[1][1], std::ldexp(1.0, -29) + std::ldexp(1.0, -60));
}

TEST(SubtractColumnMeans, CentresEachColumnOnItsOwn) {
  struct Case {
    const char* name;
    int nr, nc;
    std::initializer_list<real> in, out;
  };
  const Case cases[] = {
      {"one column", 4, 1, {1, 2, 3, 4}, {-1.5, -0.5, 0.5, 1.5}},
      {"one row", 1, 3, {5, -2, 0.25}, {0, 0, 0}},
      {"two columns", 2, 2, {1, 10, 3, 30}, {-1, -10, 1, 10}},
      // The sum runs in long double: 1e16 + 1 survives, the mean is 1/3.
      {"long double sum", 3, 1, {1e16, 1, -1e16}, {1e16, 2.0 / 3.0, -1e16}},
      {"constant", 3, 2, {0.1, 7, 0.1, 7, 0.1, 7}, {0, 0, 0, 0, 0, 0}},
      // Four columns summed side by side and a fifth on its own.
      {"five columns", 3, 5, {1, 2, 1e16, 0.5, 5, 3, 4, 1, 0.5, 7, 5, 6, -1e16, 0.5, 9},
       {-2, -2, 1e16, 0, -2, 0, 0, 2.0 / 3.0, 0, 0, 2, 2, -1e16, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix x = MatrixOf(c.nr, c.nc, c.in);
    SubtractColumnMeans(x);
    auto expected = c.out.begin();
    for (int i = 1; i <= c.nr; ++i)
      for (int j = 1; j <= c.nc; ++j) EXPECT_EQ(x[i][j], *expected++) << "at " << i << "," << j;
  }
}

// A matrix large enough to be shared among threads, its columns among 2 or
// 3 of them unevenly: every value keeps its bits; an overflow in the last
// row is reported on every thread count.
// 50000 rows of 23 columns far from zero, column 5 constant at 0.1, whose
// rounded mean misses it.
constexpr int32_t kRows = 50000;
constexpr int32_t kColumns = 23;
void NoisyColumns(Matrix& x) {
  Create1(kRows, kColumns, x);
  uint64_t state = 88172645463325252u;
  for (int32_t i = 1; i <= kRows; ++i) {
    for (int32_t j = 1; j <= kColumns; ++j) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      x[i][j] = j == 5 ? 0.1 : static_cast<real>(state % 2000001) * 1e-3 - 1000.0 * j;
    }
  }
}

TEST(SubtractColumnMeans, GivesTheSameBitsOnEveryThreadCount) {
  const auto samples = NoisyColumns;
  std::vector<uint64_t> bits[3];
  for (const int32_t threads : {1, 2, 3}) {
    SetThreadLimit(threads);
    Matrix x;
    samples(x);
    SubtractColumnMeans(x);
    for (int32_t i = 1; i <= kRows; ++i)
      for (int32_t j = 1; j <= kColumns; ++j) bits[threads - 1].push_back(std::bit_cast<uint64_t>(x[i][j]));
    EXPECT_EQ(x[kRows][5], 0.0) << "the constant column, " << threads << " threads";

    // The mean of column 2 is near -1.7e308, and its last value 1.7e308.
    Destroy1(x);
    samples(x);
    for (int32_t i = 1; i < kRows; ++i) x[i][2] = -1.7e308;
    x[kRows][2] = 1.7e308;
    EXPECT_THROW(SubtractColumnMeans(x), FloatingPointFault) << threads << " threads";
    ClearFloatingPointFaults();
    Destroy1(x);
  }
  SetThreadLimit(AvailableCores());
  EXPECT_TRUE(bits[1] == bits[0]);
  EXPECT_TRUE(bits[2] == bits[0]);
}

// Rows that come a piece at a time, their means from a first pass, centre
// to the bits of the whole record.
TEST(ColumnMeans, OfPiecesCentreAsTheWholeRecord) {
  Matrix whole;
  NoisyColumns(whole);
  Matrix pieces[3];
  const int32_t lengths[3] = {1, 4095, kRows - 4096};
  for (int32_t k = 0, first = 0; k < 3; first += lengths[k++]) {
    Create1(lengths[k], kColumns, pieces[k]);
    for (int32_t i = 1; i <= lengths[k]; ++i)
      for (int32_t j = 1; j <= kColumns; ++j) pieces[k][i][j] = whole[first + i][j];
  }
  SubtractColumnMeans(whole);
  ColumnMeans means(kColumns);
  for (const Matrix& piece : pieces) means.Add(piece);
  for (Matrix& piece : pieces) SubtractMeans(piece, means.Means());
  for (int32_t k = 0, first = 0; k < 3; first += lengths[k++]) {
    for (int32_t i = 1; i <= lengths[k]; ++i)
      for (int32_t j = 1; j <= kColumns; ++j)
        ASSERT_EQ(std::bit_cast<uint64_t>(pieces[k][i][j]), std::bit_cast<uint64_t>(whole[first + i][j]))
            << "row " << first + i << ", column " << j;
  }
  EXPECT_EQ(pieces[2][lengths[2]][5], 0.0);
}

}  // namespace
}  // namespace arflow
