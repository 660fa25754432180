#include "analysis/model/lagged_sums_fit.h"

#include <cblas.h>
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "analysis/fast/lag_products.h"
#include "toolkit/floating_point_faults.h"

namespace arflow {

VarModel FitLaggedSums(const std::vector<double>& sums, int32_t NV, int32_t P, int32_t NT,
                       bool lag_covariance_inverse) {
  const int32_t n = NV * P;
  const std::size_t dim = static_cast<std::size_t>(NV) * (P + 1);
  LagFactor factor = FactorLags(sums, NV, P);
  if (factor.refused >= 0) throw RefusalOf(factor, NV);

  ClearFloatingPointFaults();
  // With the lagged block G = L L' (scaled by D = diag(scale)) and its
  // cross block R with the current values: W = L^-1 D R, the noise sums
  // S00 - W'W, and the coefficients' transpose D L'^-1 W = G^-1 R.
  std::vector<double> W(static_cast<std::size_t>(n) * NV);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t c = 0; c < NV; ++c)
      W[static_cast<std::size_t>(i) * NV + c] = factor.scale[i] * sums[(static_cast<std::size_t>(NV) + i) * dim + c];
  cblas_dtrsm(CblasRowMajor, CblasLeft, CblasLower, CblasNoTrans, CblasNonUnit, n, NV, 1.0, factor.lower.data(), n,
              W.data(), NV);
  std::vector<double> noise(static_cast<std::size_t>(NV) * NV);
  for (int32_t i = 0; i < NV; ++i)
    for (int32_t j = 0; j < NV; ++j) noise[static_cast<std::size_t>(i) * NV + j] = sums[i * dim + j];
  cblas_dsyrk(CblasRowMajor, CblasLower, CblasTrans, NV, n, -1.0, W.data(), NV, 1.0, noise.data(), NV);
  cblas_dtrsm(CblasRowMajor, CblasLeft, CblasLower, CblasTrans, CblasNonUnit, n, NV, 1.0, factor.lower.data(), n,
              W.data(), NV);

  VarModel model;
  model.series = NV;
  model.order = P;
  model.fit.samples = NT;
  model.fit.observations = NT - P;  // one span of samples; a pooled fit sets its own
  model.fit.method = FitMethod::kFast;
  model.sigma = DenseMatrix(NV, NV);
  model.fit.variance.resize(NV);
  double noise_share = 1;
  for (int32_t i = 0; i < NV; ++i) {
    const double total = sums[i * dim + i];
    model.fit.variance[i] = total / NT;
    for (int32_t j = 0; j <= i; ++j) {
      model.sigma(i, j) = model.sigma(j, i) = noise[static_cast<std::size_t>(i) * NV + j] / NT;
    }
    const double share = noise[static_cast<std::size_t>(i) * NV + i] / total;
    noise_share = share > 0 ? std::min(noise_share, share) : 0;
  }
  for (int32_t k = 1; k <= P; ++k) {
    DenseMatrix A(NV, NV);
    for (int32_t i = 0; i < NV; ++i) {
      for (int32_t j = 0; j < NV; ++j) {
        const int32_t lagged = (k - 1) * NV + j;
        A(i, j) = factor.scale[lagged] * W[static_cast<std::size_t>(lagged) * NV + i];
      }
    }
    model.coefficients.push_back(std::move(A));
  }
  if (lag_covariance_inverse) {
    // The factor is spent: its inverse takes its place. Row-major lower is
    // column-major upper: LAPACK works in place, without the transposed
    // copy that its row-major interface would make.
    std::vector<double>& inverse = factor.lower;
    LAPACKE_dpotri(LAPACK_COL_MAJOR, 'U', n, inverse.data(), n);
    model.fit.lag_covariance_inverse = DenseMatrix(n, n);
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t j = 0; j <= i; ++j) {
        const double value = NT * (factor.scale[i] * factor.scale[j] * inverse[static_cast<std::size_t>(i) * n + j]);
        model.fit.lag_covariance_inverse(i, j) = model.fit.lag_covariance_inverse(j, i) = value;
      }
    }
  }
  RaiseFloatingPointFaults();

  // A relative error of about condition * rounding in the solution, and in
  // the noise covariance that much of the variance over the noise's share.
  const double condition = 1 / factor.rcond;
  constexpr double rounding = std::numeric_limits<double>::epsilon() / 2;
  model.fit.error_estimate = noise_share > 0 ? condition * rounding / std::min(1.0, noise_share)
                                             : std::numeric_limits<double>::infinity();
  return model;
}

}  // namespace arflow
