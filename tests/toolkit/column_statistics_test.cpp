#include "toolkit/column_statistics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/matrix_of.h"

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

}  // namespace
}  // namespace arflow
