#include "analysis/model/fit.h"
#include "analysis/model/model_checks.h"

#include <gtest/gtest.h>

#include <Eigen/Core>
#include <Eigen/LU>

#include <stdexcept>
#include <utility>

#include "tests/var_simulation.h"

namespace arflow {
namespace {

// A model of two series held apart: x1(t) = 1.1 x1(t-1) - 0.3 x1(t-2), whose
// companion roots solve z^2 - 1.1 z + 0.3 = 0 (0.6 and 0.5), and
// x2(t) = a x2(t-1) (roots a and 0).
VarModel TwoSeparateSeries(double a) {
  VarModel model;
  model.series = 2;
  model.order = 2;
  model.fit.samples = 100;
  model.sigma = DenseMatrix(2, 2);
  model.coefficients.assign(2, DenseMatrix(2, 2));
  model.coefficients[0](0, 0) = 1.1;
  model.coefficients[1](0, 0) = -0.3;
  model.coefficients[0](1, 1) = a;
  return model;
}

TEST(CheckStability, GivesTheRootsOfTheCompanionMatrix) {
  const Stability stability = CheckStability(TwoSeparateSeries(0.2));
  ASSERT_EQ(stability.eigenvalues.size(), 4u);
  EXPECT_NEAR(stability.eigenvalues[0].real(), 0.6, 1e-12);
  EXPECT_NEAR(stability.eigenvalues[1].real(), 0.5, 1e-12);
  EXPECT_NEAR(stability.eigenvalues[2].real(), 0.2, 1e-12);
  EXPECT_NEAR(std::abs(stability.eigenvalues[3]), 0.0, 1e-12);
  EXPECT_NEAR(stability.largest_modulus, 0.6, 1e-12);
  EXPECT_TRUE(stability.stable);
}

TEST(CheckStability, ReportsAnUnstableModel) {
  const Stability stability = CheckStability(TwoSeparateSeries(-1.25));
  EXPECT_NEAR(stability.largest_modulus, 1.25, 1e-12);
  EXPECT_FALSE(stability.stable);
}

TEST(TestWhiteness, TellsAnOrderThatIsTooLow) {
  std::vector<DenseMatrix> a(2, DenseMatrix(2, 2));
  a[0](0, 0) = 0.5;
  a[1](0, 0) = -0.6;
  a[1](1, 0) = 0.5;
  const Matrix samples = testing_var::Simulate(a, 4000, 8);
  const Whiteness right = TestWhiteness(Fit(CopyOf(samples), 2), 20);
  EXPECT_GT(right.p_value, 0.001);
  EXPECT_EQ(right.df, 4 * 18);
  EXPECT_EQ(right.lags, 20);
  EXPECT_GT(right.q_adjusted, right.q);
  const Whiteness low = TestWhiteness(Fit(CopyOf(samples), 1), 20);
  EXPECT_LT(low.p_value, 1e-6);
  EXPECT_LT(low.p_value_adjusted, 1e-6);
}

// Q from the residuals themselves, their mean removed, as the formula reads.
double PortmanteauOfResiduals(const VarModel& model, int32_t lags) {
  using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  DenseMatrix residuals = Residuals(model);
  const int32_t T = residuals.rows;
  Eigen::Map<RowMajor> e(residuals.values.data(), T, model.series);
  e.rowwise() -= e.colwise().mean();
  const Eigen::MatrixXd c0_inverse = (e.transpose() * e / T).inverse();
  double sum = 0;
  for (int32_t h = 1; h <= lags; ++h) {
    const Eigen::MatrixXd ch = e.bottomRows(T - h).transpose() * e.topRows(T - h) / T;
    sum += (ch.transpose() * c0_inverse * ch * c0_inverse).trace();
  }
  return T * sum;
}

// The test forms the residuals' autocovariances from the lag products of the
// samples, with the terms at the record's ends taken off: the same Q as the
// residuals give, also where the lags reach across most of a short record.
TEST(TestWhiteness, IsThePortmanteauOfTheResiduals) {
  struct Case {
    int samples, order, lags;
    double offset;
  };
  for (const Case& c : {Case{4000, 2, 20, 0}, Case{30, 3, 26, 5}, Case{200, 1, 2, -3e4}, Case{900, 5, 40, 1e3}}) {
    SCOPED_TRACE(c.samples);
    std::vector<DenseMatrix> a(2, DenseMatrix(3, 3));
    a[0](0, 0) = 0.5;
    a[1](0, 0) = -0.6;
    a[1](1, 0) = 0.5;
    a[0](2, 1) = 0.3;
    Matrix samples = testing_var::Simulate(a, c.samples, 8);
    for (int32_t t = 1; t <= samples.NR; ++t) samples[t][2] += c.offset;
    const VarModel model = Fit(std::move(samples), c.order);
    const double expected = PortmanteauOfResiduals(model, c.lags);
    EXPECT_NEAR(TestWhiteness(model, c.lags).q, expected, 1e-9 * expected);
  }
}

TEST(TestWhiteness, NeedsMoreLagsThanTheOrderAndFewerThanTheResiduals) {
  const VarModel model = Fit(testing_var::Simulate(std::vector<DenseMatrix>(3, DenseMatrix(2, 2)), 30, 1), 3);
  for (int lags : {2, 3, 27}) EXPECT_THROW(TestWhiteness(model, lags), std::invalid_argument) << lags;
  EXPECT_NO_THROW(TestWhiteness(model, 4));
  EXPECT_NO_THROW(TestWhiteness(model, 26));
  EXPECT_EQ(DefaultWhitenessLags(3), 20);
  EXPECT_EQ(DefaultWhitenessLags(15), 30);
}

TEST(ExplainedVariance, IsOneLessTheNoiseShare) {
  VarModel model = TwoSeparateSeries(0.2);
  model.sigma(0, 0) = 0.25;
  model.sigma(1, 1) = 3;
  model.fit.variance = {1.0, 4.0};
  EXPECT_EQ(ExplainedVariance(model), (std::vector<double>{0.75, 0.25}));
}

// Near 1 the digits go on until the distance from 1 shows, and no further.
TEST(ModulusText, TellsAModulusNearOneFromOne) {
  const std::pair<double, const char*> cases[] = {
      {0.953, "0.953"},   {0.5, "0.5"},           {1.02, "1.02"},         {0.99988, "0.99988"},
      {0.995, "0.995"},   {1.00000015, "1.00000015"}, {1.0, "1"},         {0.9999, "0.9999"},
      {12.5, "12.5"},     {0.0, "0"},
  };
  for (const auto& [modulus, text] : cases) EXPECT_EQ(ModulusText(modulus), text) << modulus;
}

}  // namespace
}  // namespace arflow
