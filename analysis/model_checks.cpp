/*
 * Checks a fitted model in three ways. Stability comes from the eigenvalues of its companion
 * matrix. Whiteness comes from a multivariate portmanteau statistic over centred residuals,
 * compared with a chi-squared distribution. Explained variance is each series' noise variance
 * relative to its own variance.
 */
#include "analysis/model_checks.h"

#include <Eigen/Core>
#include <Eigen/LU>
#include <lapacke.h>
#include <algorithm>
#include <boost/math/distributions/chi_squared.hpp>
#include <stdexcept>
#include <string>

namespace arflow {

Stability CheckStability(const FittedModel& model) {
  const Eigen::Index NV = model.series;
  const Eigen::Index dim = NV * model.order;
  Eigen::MatrixXd companion = Eigen::MatrixXd::Zero(dim, dim);
  // The first NV rows hold [A_1 … A_P] side by side, so the companion's eigenvalues are the roots
  // of the AR recursion.
  for (Eigen::Index k = 0; k < model.order; ++k)
    for (Eigen::Index i = 0; i < NV; ++i)
      for (Eigen::Index j = 0; j < NV; ++j)
        companion(i, k * NV + j) = model.coefficients[static_cast<std::size_t>(k)](static_cast<int32_t>(i),
                                                                                   static_cast<int32_t>(j));
  // The identity below the first block row shifts each lag down one block; for NV=2, order=3 it is
  // 4x4 inside a 6x6 matrix.
  companion.bottomLeftCorner(dim - NV, dim - NV).setIdentity();

  // LAPACK's blocked Hessenberg reduction and multishift QR: Eigen's
  // unblocked solver takes half a minute for 64 series at order 20.
  std::vector<double> real_parts(static_cast<std::size_t>(dim)), imaginary_parts(static_cast<std::size_t>(dim));
  // With 'N','N' no eigenvectors are computed, so one dummy double with leading dimension 1 serves
  // both.
  double no_vectors = 0;
  const lapack_int info =
      dim == 0 ? 0
               : LAPACKE_dgeev(LAPACK_COL_MAJOR, 'N', 'N', static_cast<lapack_int>(dim), companion.data(),
                               static_cast<lapack_int>(dim), real_parts.data(), imaginary_parts.data(), &no_vectors,
                               1, &no_vectors, 1);
  if (info != 0) throw std::runtime_error("the eigenvalues of the model's companion matrix could not be computed");
  Stability stability;
  for (Eigen::Index i = 0; i < dim; ++i) stability.eigenvalues.emplace_back(real_parts[i], imaginary_parts[i]);
  // Sorts by descending modulus; the stable sort keeps LAPACK's order among equal moduli, such as
  // conjugate pairs.
  std::stable_sort(stability.eigenvalues.begin(), stability.eigenvalues.end(),
                   [](std::complex<double> a, std::complex<double> b) { return std::abs(a) > std::abs(b); });
  stability.largest_modulus = stability.eigenvalues.empty() ? 0 : std::abs(stability.eigenvalues.front());
  // Stable only when every eigenvalue lies strictly inside the unit circle; an empty model counts
  // as stable.
  stability.stable = stability.largest_modulus < 1;
  return stability;
}

// P=15 gives 30 lags; P=5 gives the floor of 20.
int32_t DefaultWhitenessLags(int32_t P) { return std::max(2 * P, 20); }

Whiteness TestWhiteness(const FittedModel& model, int32_t lags) {
  // The first `order` samples have no residual.
  const int32_t T = model.samples - model.order;
  if (lags <= model.order) {
    throw std::invalid_argument("the whiteness test needs more lags than the AR order " +
                                std::to_string(model.order) + ", not " + std::to_string(lags));
  }
  if (lags >= T) {
    throw std::invalid_argument("the whiteness test at " + std::to_string(lags) + " lags needs more than " +
                                std::to_string(lags) + " residuals; the model has " + std::to_string(T));
  }
  using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  DenseMatrix residuals = Residuals(model);
  Eigen::Map<RowMajor> e(residuals.values.data(), T, model.series);
  // Centres the residuals in place through the map.
  e.rowwise() -= e.colwise().mean();

  const Eigen::MatrixXd c0 = e.transpose() * e / T;
  const Eigen::MatrixXd c0_inverse = c0.inverse();
  double sum = 0;
  double adjusted_sum = 0;
  for (int32_t h = 1; h <= lags; ++h) {
    // The lag-h cross-covariance is divided by T, not T-h.
    const Eigen::MatrixXd ch = e.bottomRows(T - h).transpose() * e.topRows(T - h) / T;
    const double term = (ch.transpose() * c0_inverse * ch * c0_inverse).trace();
    sum += term;
    adjusted_sum += term / (T - h);
  }
  Whiteness whiteness;
  whiteness.lags = lags;
  whiteness.q = T * sum;
  // Weights each lag's term by T/(T-h).
  whiteness.q_adjusted = static_cast<double>(T) * T * adjusted_sum;
  // For NV=3, lags=20, order=5: 9·15 = 135.
  whiteness.df = model.series * model.series * (lags - model.order);
  const boost::math::chi_squared chi_square(whiteness.df);
  whiteness.p_value = boost::math::cdf(boost::math::complement(chi_square, whiteness.q));
  whiteness.p_value_adjusted = boost::math::cdf(boost::math::complement(chi_square, whiteness.q_adjusted));
  return whiteness;
}

std::vector<double> ExplainedVariance(const FittedModel& model) {
  std::vector<double> shares(model.series);
  // A noise variance of 0.25 against a series variance of 1 gives 0.75.
  for (int32_t i = 0; i < model.series; ++i) shares[i] = 1 - model.sigma(i, i) / model.variance[i];
  return shares;
}

}  // namespace arflow
