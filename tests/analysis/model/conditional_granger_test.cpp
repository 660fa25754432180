/*
 * Checks ConditionalGrangerCausality against a direct refit. For each ordered pair, strength is
 * the log ratio of the restricted variance of target i, refitted without source j's lags, to the
 * full model's Sigma(i, i). The Wald and F statistics follow from the same ratio. A second test
 * checks that a bare model without its fit is refused.
 */
#include "analysis/model/conditional_granger.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "analysis/model/fit.h"
#include "tests/var_simulation.h"

namespace arflow {
namespace {

// The residual variance (over NT, as the model's Σ) of series i regressed by
// least squares on every lag of every series but j's: the restricted model
// refitted from the samples themselves.
double RefittedVarianceWithout(const Matrix& x, int32_t P, int32_t i, int32_t j) {
  const int32_t NT = x.NR, NV = x.NC;
  Eigen::MatrixXd centred(NT, NV);
  for (int32_t t = 0; t < NT; ++t)
    for (int32_t v = 0; v < NV; ++v) centred(t, v) = x[t + 1][v + 1];
  // Centring removes each series' mean, so the regression needs no intercept column.
  centred.rowwise() -= centred.colwise().mean();
  // There is one row per usable time t = P..NT-1 (from 0) and one column per lag and series other
  // than j, giving (NV-1)*P regressors.
  Eigen::MatrixXd z(NT - P, (NV - 1) * P);
  for (int32_t t = P; t < NT; ++t) {
    int32_t c = 0;
    for (int32_t k = 1; k <= P; ++k)
      for (int32_t v = 0; v < NV; ++v)
        if (v != j) z(t - P, c++) = centred(t - k, v);
  }
  const Eigen::VectorXd y = centred.col(i).tail(NT - P);
  const Eigen::VectorXd beta = z.colPivHouseholderQr().solve(y);
  return (y - z * beta).squaredNorm() / NT;
}

TEST(ConditionalGrangerCausality, UndoingTheSweepEqualsTheRefitWithoutTheSourcesLags) {
  const Matrix samples = testing_var::Simulate(testing_var::FiveSeriesModel(), 600, 11);
  const int32_t P = 3;
  const VarModel model = Fit(CopyOf(samples), P);
  const GrangerCausality gc = ConditionalGrangerCausality(model);
  // df_resid = 600 - 3 - 15 = 582: the samples after the first P, less the 5P regressors per
  // equation. The denominator pools five equations, 2910.
  const int64_t df_resid = 600 - P - 5 * P;
  EXPECT_EQ(gc.df_restrictions, P);
  EXPECT_EQ(gc.df_denominator, 5 * df_resid);
  for (int32_t i = 0; i < 5; ++i) {
    for (int32_t j = 0; j < 5; ++j) {
      SCOPED_TRACE(testing::Message() << j << " -> " << i);
      // Index(i, j) is the entry for j driving i, as the trace prints it.
      const std::size_t e = gc.Index(i, j);
      if (i == j) {
        EXPECT_EQ(gc.strength[e], 0.0);
        EXPECT_EQ(gc.f_p_value[e], 1.0);
        continue;
      }
      const double restricted = RefittedVarianceWithout(samples, P, i, j);
      EXPECT_NEAR(gc.strength[e], std::log(restricted / model.sigma(i, i)), 1e-10);
      // Wald must equal df_resid times (restricted / full - 1). The quotient is checked against 1
      // to relative precision 1e-8.
      EXPECT_NEAR(gc.wald[e] / (df_resid * (restricted / model.sigma(i, i) - 1)), 1.0, 1e-8);
      EXPECT_DOUBLE_EQ(gc.f[e], gc.wald[e] / P);
    }
  }
  // Series 1 drives 2 at lag 2 with weight 0.5; 2 drives nothing.
  EXPECT_LT(gc.f_p_value[gc.Index(1, 0)], 1e-10);
  // This is the reverse direction, from-zero series 1 onto 0, which is expected not to be
  // significant.
  EXPECT_GT(gc.f_p_value[gc.Index(0, 1)], 1e-4);
}

TEST(ConditionalGrangerCausality, RefusesAModelWithoutItsFit) {
  VarModel model;
  model.series = 2;
  model.order = 1;
  model.sigma = DenseMatrix(2, 2);
  model.coefficients = {DenseMatrix(2, 2)};
  // Only the shapes, sigma and coefficients are set, and the function throws std::invalid_argument
  // instead of computing.
  EXPECT_THROW(ConditionalGrangerCausality(model), std::invalid_argument);
}

}  // namespace
}  // namespace arflow
