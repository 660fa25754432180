#include "analysis/model/fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/exact/mvar_fit.h"
#include "analysis/model/fast_fit.h"
#include "analysis/model/order_selection.h"
#include "tests/var_simulation.h"
#include "toolkit/parallel_for.h"

namespace arflow {
namespace {

// A stable process of nv series: each series an AR(2) of its own, a ring of
// weak couplings at lag 1, and the lags above 2 zero.
std::vector<DenseMatrix> RingModel(int nv, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> own(0.2, 0.6);
  std::vector<DenseMatrix> a(2, DenseMatrix(nv, nv));
  for (int i = 0; i < nv; ++i) {
    a[0](i, i) = own(random);
    a[1](i, i) = -0.2;
    a[0]((i + 1) % nv, i) = 0.2;
  }
  return a;
}

// offset + scale x for every value.
Matrix Scaled(Matrix samples, double offset, double scale) {
  for (int32_t t = 1; t <= samples.NR; ++t)
    for (int32_t i = 1; i <= samples.NC; ++i) samples[t][i] = offset + scale * samples[t][i];
  return samples;
}

// The largest of |fast - exact| / |exact| over the values of a matrix.
double LargestRelativeDifference(const DenseMatrix& fast, const DenseMatrix& exact) {
  double largest = 0;
  for (std::size_t e = 0; e < exact.values.size(); ++e) {
    largest = std::max(largest, std::fabs(fast.values[e] - exact.values[e]) / std::fabs(exact.values[e]));
  }
  return largest;
}

// The same for a symmetric positive definite matrix, each value against the
// geometric mean of its row's and column's diagonal elements: an inverse of
// 1280 lagged series holds values near zero whose own digits are those of
// the rounding of its large ones.
double LargestDifferenceOnDiagonalScale(const DenseMatrix& fast, const DenseMatrix& exact) {
  double largest = 0;
  for (int32_t i = 0; i < exact.rows; ++i)
    for (int32_t j = 0; j < exact.cols; ++j)
      largest = std::max(largest, std::fabs(fast(i, j) - exact(i, j)) / (std::sqrt(exact(i, i)) * std::sqrt(exact(j, j))));
  return largest;
}

bool SameBytes(const DenseMatrix& a, const DenseMatrix& b) {
  return a.values.size() == b.values.size() &&
         std::memcmp(a.values.data(), b.values.data(), sizeof(double) * a.values.size()) == 0;
}

bool SameBytes(const VarModel& a, const VarModel& b) {
  if (!SameBytes(a.sigma, b.sigma) || !SameBytes(a.fit.lag_covariance_inverse, b.fit.lag_covariance_inverse)) return false;
  for (std::size_t k = 0; k < a.coefficients.size(); ++k)
    if (!SameBytes(a.coefficients[k], b.coefficients[k])) return false;
  return true;
}

// Well conditioned: a stable process of independent noise, at least three
// samples for each lagged series, so that the lagged covariance scaled to a
// unit diagonal has a condition number below a hundred, and a noise share of
// a third or more of each series' variance. Every value of the noise
// covariance and of the coefficients, each on its own, agrees with the exact
// fit's to 1e-9 relative, and every value of the lag inverse on the scale of
// its diagonal, whatever the offset and scale of the samples.
TEST(FastFit, AgreesWithTheExactFitWhereWellConditioned) {
  struct Case {
    int nv, order, samples;
    double offset, scale;
  };
  std::vector<Case> cases = {
      {2, 1, 500, 0, 1},          {3, 5, 2000, 1e100, 1e97},    {5, 3, 3000, -1e-98, 1e-100},
      {8, 20, 3000, 7, 1e100},     {16, 2, 5000, 1e-97, 1e-100},  {64, 1, 2000, 1e100, 1e99},
  };
  // The exact fit of 1344 lagged series takes six minutes under the
  // sanitizers' debug build; the cases above take both ways of forming the
  // products there.
#if !defined(__SANITIZE_ADDRESS__)
  cases.push_back({64, 20, 4000, 12, 3});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nv) + " series, order " + std::to_string(c.order));
    const Matrix samples = Scaled(testing_var::Simulate(RingModel(c.nv, c.nv), c.samples, c.order), c.offset, c.scale);
    const VarModel exact = Fit(CopyOf(samples), c.order);
    const VarModel fast = Fit(CopyOf(samples), c.order, {FitMethod::kFast, {}});
    EXPECT_EQ(fast.fit.method, FitMethod::kFast);
    EXPECT_LE(fast.fit.error_estimate, kFastFitErrorBound);
    EXPECT_LT(LargestRelativeDifference(fast.sigma, exact.sigma), 1e-9);
    for (int k = 0; k < c.order; ++k) {
      EXPECT_LT(LargestRelativeDifference(fast.coefficients[k], exact.coefficients[k]), 1e-9) << "A_" << k + 1;
    }
    EXPECT_LT(LargestDifferenceOnDiagonalScale(fast.fit.lag_covariance_inverse, exact.fit.lag_covariance_inverse), 1e-9);
    for (int i = 0; i < c.nv; ++i) EXPECT_NEAR(fast.fit.variance[i], exact.fit.variance[i], 1e-12 * exact.fit.variance[i]);
    // The centred samples are those of the exact fit, the moved-in matrix.
    for (int32_t t = 1; t <= samples.NR; t += 97)
      EXPECT_EQ((*fast.fit.centred_samples)[t][1], (*exact.fit.centred_samples)[t][1]);
  }
}

// A series that is a second one plus a trace of its own leaves a pivot of
// about 1e-10: the fit is not refused, but double's digits can't hold 1e-9,
// and the estimate says so, within its order of magnitude of the error made.
TEST(FastFit, EstimatesTheErrorWhenNearlyCollinearSeriesBreakItsContract) {
  Matrix samples = testing_var::Simulate(RingModel(4, 1), 3000, 3);
  std::mt19937_64 random(5);
  std::normal_distribution<double> trace(0, 1e-5);
  for (int32_t t = 1; t <= samples.NR; ++t) samples[t][3] = samples[t][2] + trace(random);
  const VarModel exact = Fit(CopyOf(samples), 2);
  const VarModel fast = Fit(std::move(samples), 2, {FitMethod::kFast, {}});
  EXPECT_GT(fast.fit.error_estimate, kFastFitErrorBound);
  for (int k = 0; k < 2; ++k)
    EXPECT_LT(LargestRelativeDifference(fast.coefficients[k], exact.coefficients[k]), 10 * fast.fit.error_estimate);
}

TEST(FastFit, RefusesAsTheExactFitRefuses) {
  struct Case {
    const char* what;
    void (*spoil)(Matrix&);
  };
  const Case cases[] = {
      {"a constant series", [](Matrix& x) { for (int32_t t = 1; t <= x.NR; ++t) x[t][2] = 4; }},
      {"an average reference", [](Matrix& x) { for (int32_t t = 1; t <= x.NR; ++t) x[t][3] = -(x[t][1] + x[t][2]); }},
      {"a multiple plus a constant", [](Matrix& x) { for (int32_t t = 1; t <= x.NR; ++t) x[t][3] = 3 * x[t][1] + 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Matrix samples = testing_var::Simulate(RingModel(3, 2), 400, 7);
    c.spoil(samples);
    std::string expected;
    try {
      Fit(CopyOf(samples), 2);
    } catch (const SweepFailure& failure) {
      expected = failure.what();
    }
    ASSERT_NE(expected, "");
    try {
      Fit(std::move(samples), 2, {FitMethod::kFast, {}});
      ADD_FAILURE() << "fitted";
    } catch (const SweepFailure& failure) {
      EXPECT_EQ(failure.what(), expected);
    }
  }
  Matrix few = testing_var::Simulate(RingModel(2, 2), 10, 7);
  EXPECT_THROW(Fit(std::move(few), 3, {FitMethod::kFast, {}}), std::invalid_argument);
}

// Long enough for every group of sample blocks to hold several batches of
// blocks; order 2 takes the products in the time domain, order 12 through
// the FFT.
TEST(FastFit, GivesTheSameBytesOnEveryRunAndForAnyThreadCount) {
  const Matrix samples = testing_var::Simulate(RingModel(8, 3), 70000, 11);
  const int32_t limit = ThreadLimit();
  for (int32_t order : {2, 12}) {
    SCOPED_TRACE(order);
    SetThreadLimit(1);
    const VarModel one = Fit(CopyOf(samples), order, {FitMethod::kFast, {}});
    SetThreadLimit(3);
    const VarModel three = Fit(CopyOf(samples), order, {FitMethod::kFast, {}});
    const VarModel again = Fit(CopyOf(samples), order, {FitMethod::kFast, {}});
    EXPECT_TRUE(SameBytes(one, three));
    EXPECT_TRUE(SameBytes(three, again));
  }
  SetThreadLimit(limit);
}

// The fast table's criteria are those of the exact table to rounding, so
// every criterion chooses the same order; a table that stops, stops at the
// same order with the same message.
TEST(FastOrderTable, GivesTheTableOfTheExactPath) {
  struct Case {
    const char* what;
    Matrix samples;
    int32_t max_order;
  };
  Case cases[] = {
      {"the five-series model", testing_var::Simulate(testing_var::FiveSeriesModel(), 2000, 3), 25},
      {"16 series", testing_var::Simulate(RingModel(16, 4), 5000, 4), 10},
      {"a constant series", testing_var::Simulate(RingModel(3, 4), 300, 4), 4},
  };
  for (int32_t t = 1; t <= cases[2].samples.NR; ++t) cases[2].samples[t][2] = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OrderTable exact = SelectOrder(c.samples, c.max_order);
    const OrderTable fast = SelectOrder(c.samples, c.max_order, FitMethod::kFast);
    EXPECT_EQ(fast.observations, exact.observations);
    EXPECT_EQ(fast.stopped, exact.stopped);
    ASSERT_EQ(fast.rows.size(), exact.rows.size());
    for (std::size_t r = 0; r < exact.rows.size(); ++r) {
      EXPECT_EQ(fast.rows[r].order, exact.rows[r].order);
      for (Criterion criterion : kCriteria) {
        const double expected = exact.rows[r].Value(criterion);
        EXPECT_NEAR(fast.rows[r].Value(criterion), expected, 1e-9 * std::max(1.0, std::fabs(expected)))
            << CriterionName(criterion) << " of order " << exact.rows[r].order;
      }
    }
    for (Criterion criterion : kCriteria) EXPECT_EQ(fast.Chosen(criterion), exact.Chosen(criterion));
  }
}

}  // namespace
}  // namespace arflow
