/*
 * Computes conditional Granger causality for every ordered pair of series from the fitted model's
 * inverse lagged covariance, without refitting. For each source j, it gathers j's P×P lag block
 * from that inverse and factors it once. It then reuses the factor for every target i to get
 * bᵀW⁻¹b, the rise in i's noise variance. Floating-point fault flags are cleared before this
 * arithmetic and raised after it, so a fault anywhere in the logs, divisions or distribution calls
 * is reported once.
 */
#include "analysis/model/conditional_granger.h"

#include <Eigen/Dense>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <cmath>
#include <stdexcept>
#include <string>

#include "toolkit/floating_point_faults.h"

namespace arflow {

GrangerCausality ConditionalGrangerCausality(const VarModel& model) {
  const int32_t NV = model.series;
  const int32_t P = model.order;
  const DenseMatrix& lagged = model.fit.lag_covariance_inverse;
  // A model read from a file carries no lagged covariance and no sample count, so either check
  // rejects it.
  if (lagged.rows != NV * P || model.fit.samples == 0) {
    throw std::invalid_argument(
        "conditional Granger causality needs the lagged covariance of the fit: fit the model to its samples "
        "rather than reading it from a model file");
  }
  if (NV < 2) throw std::invalid_argument("conditional Granger causality needs at least 2 series, not 1");
  // The residual degrees of freedom of one equation, e.g. 100 observations, NV = 4 and P = 5 give
  // 100 − 20 = 80.
  const int64_t df_resid = static_cast<int64_t>(model.fit.observations) - static_cast<int64_t>(NV) * P;
  if (df_resid < 1) {
    throw std::invalid_argument("conditional Granger causality needs more observations (NT - P = " +
                                std::to_string(model.fit.observations) + ") than coefficients per equation (NV P = " +
                                std::to_string(NV * P) + ")");
  }
  ClearFloatingPointFaults();
  GrangerCausality gc;
  gc.series = NV;
  gc.df_restrictions = P;
  // NV equations each keep df_resid degrees of freedom; with the numbers above, 4 × 80 = 320.
  gc.df_denominator = static_cast<int64_t>(NV) * df_resid;
  const std::size_t n = static_cast<std::size_t>(NV) * NV;
  gc.strength.assign(n, 0.0);
  gc.wald.assign(n, 0.0);
  gc.wald_p_value.assign(n, 1.0);
  gc.f.assign(n, 0.0);
  gc.f_p_value.assign(n, 1.0);
  const boost::math::chi_squared chi_square(P);
  const boost::math::fisher_f fisher(P, static_cast<double>(gc.df_denominator));
  for (int32_t j = 0; j < NV; ++j) {
    Eigen::MatrixXd block(P, P);
    for (int32_t k = 0; k < P; ++k)
      for (int32_t l = 0; l < P; ++l) block(k, l) = lagged(k * NV + j, l * NV + j);
    const Eigen::LLT<Eigen::MatrixXd> factor(block);
    for (int32_t i = 0; i < NV; ++i) {
      if (i == j) continue;
      Eigen::VectorXd b(P);
      // Coefficient matrix k holds lag k+1; its (i, j) entry is j's effect on i at that lag.
      for (int32_t k = 0; k < P; ++k) b(k) = model.coefficients[static_cast<std::size_t>(k)](i, j);
      const double added = b.dot(factor.solve(b));
      const double sigma = model.sigma(i, i);
      const std::size_t e = gc.Index(i, j);
      // log1p stays accurate when the added variance is tiny beside Σ_ii, where ln(1 + x) would
      // round away.
      gc.strength[e] = std::log1p(added / sigma);
      gc.wald[e] = static_cast<double>(df_resid) * added / sigma;
      gc.f[e] = gc.wald[e] / P;
      gc.wald_p_value[e] = boost::math::cdf(boost::math::complement(chi_square, gc.wald[e]));
      gc.f_p_value[e] = boost::math::cdf(boost::math::complement(fisher, gc.f[e]));
    }
  }
  RaiseFloatingPointFaults();
  return gc;
}

}  // namespace arflow
