#pragma once

// The MVAR model fitted in memory, for every front end: the same fit as the
// analysis run's, with the same arithmetic, so its numbers are those that the
// run writes to the model file before their rounding to eight digits.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/dense_matrix.h"
#include "analysis/mvar_fit.h"
#include "toolkit/containers.h"

namespace arflow {

struct FittedModel {
  int32_t series = 0;   // NV
  int32_t order = 0;    // P
  int32_t samples = 0;  // NT
  // The noise covariance, NV x NV: the residual sum of squares over the NT - P
  // fitted samples divided by NT, as in the model file.
  DenseMatrix sigma;
  // A_1 .. A_P: coefficients[k - 1](i, j) is the weight of series j at lag k
  // in the equation of series i (0-based series).
  std::vector<DenseMatrix> coefficients;
  // The inverse of the covariance of the lagged samples (lags 1..P, index
  // (k-1)*NV + j for series j at lag k), divided by NT as in the run: minus
  // the lagged block of the swept covariance. NV*P x NV*P; the coefficient
  // estimates have covariance lag_covariance_inverse (x) sigma / (NT - P).
  DenseMatrix lag_covariance_inverse;
  // Each series' mean square over the fitted samples t = P+1..NT, divided by
  // NT: the diagonal of the lagged covariance before it is swept.
  std::vector<double> variance;
  // The samples the model was fitted to, NT x NV, with their column means
  // removed. Shared, so that copies of a model don't copy them.
  std::shared_ptr<const Matrix> centred_samples;
  // "exact" (FitModel) or "fast" (FitModelFast, analysis/fast_fit.h).
  std::string fit = "exact";
  // The fast fit's warning when its system is too ill-conditioned to hold
  // its values to 1e-9 of the exact fit's; empty otherwise.
  std::string conditioning_warning;
  // The fast fit's lag products of the centred samples (analysis/lag_products.h),
  // lags 0..lag_products_maxlag, enough for the whiteness test at its default
  // lags, which reuses them; null from the exact fit.
  std::shared_ptr<const std::vector<double>> lag_products;
  int32_t lag_products_maxlag = 0;
};

// Fits the model of order P to `samples` (NT rows by NV series), which it
// takes over and centres. Throws std::invalid_argument for P < 1,
// no series, an order beyond the capacity of the lag store, or fewer samples
// than MinimumSamples (minimum_samples.h) (the message gives the
// numbers), SweepFailure for a singular lagged covariance and
// FloatingPointFault for an arithmetic fault.
FittedModel FitModel(Matrix samples, int32_t P, const RunProgress& progress = {});

// The refusals of FitModel that come before any arithmetic: std::invalid_argument.
void CheckFittable(const Matrix& samples, int32_t P);

// The model's residuals e(t) = x(t) - sum_k A_k x(t - k) for t = P+1..NT, as
// NT - P rows of NV values.
DenseMatrix Residuals(const FittedModel& model);

// ACFunc[1..P+1] as the fit leaves them: the noise covariance, then A_1..A_P.
void ModelToFunctions(const FittedModel& model, TMatMat& ACFunc);

// A copy of a sample matrix, for a caller that must keep the original.
Matrix CopyOf(const Matrix& samples);

}  // namespace arflow
