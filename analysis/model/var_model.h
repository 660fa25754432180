#pragma once

// The one model type: a vector autoregressive process
//   x(t) = A_1 x(t-1) + ... + A_P x(t-P) + e(t),   cov e = Sigma,
// as a fit returns it and as reading a model file gives it back, with the
// channels' names, units and rate where they are known, and the facts of its
// fit where it was fitted here. Everything computed in double from a model
// (analysis/model/transfer_function.h and what is built on it) takes this type.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/exact/trials.h"
#include "toolkit/containers.h"
#include "toolkit/dense_matrix.h"

namespace arflow {

// The least squares of the exact path (every sum in long double, the
// analysis run's arithmetic) or of the fast one (normal equations in double
// from the lag products, solved by Cholesky).
enum class FitMethod { kExact, kFast };

// "exact" or "fast".
const char* FitMethodName(FitMethod method);

// What a fit knows beyond the model itself; a model read from a file has
// none of it (samples 0).
struct FitFacts {
  int32_t samples = 0;  // NT, the samples fitted to
  // The trials that the samples hold, one after another (analysis/exact/
  // trials.h), and how they were centred; no lengths: one recording.
  Trials trials;
  // The lagged observations fitted to, the residuals: NT - P, or over trials
  // each trial's samples after its first P, added up.
  int32_t observations = 0;
  FitMethod method = FitMethod::kExact;
  // The fast fit's estimate of the relative error of its coefficients from
  // the conditioning of its normal equations (infinity when a series' noise
  // vanishes); 0 from the exact fit.
  double error_estimate = 0;
  // The inverse of the covariance of the lagged samples (lags 1..P, index
  // (k-1)*NV + j for series j at lag k), divided by NT as in the run. NV*P x
  // NV*P; the coefficient estimates have covariance
  // lag_covariance_inverse (x) sigma / observations.
  DenseMatrix lag_covariance_inverse;
  // Each series' mean square over the fitted samples t = P+1..NT (of each
  // trial), divided by NT: the diagonal of the lagged covariance before it
  // is swept.
  std::vector<double> variance;
  // The samples the model was fitted to, NT x NV, centred as `trials` says. Shared, so that copies of a model don't copy them.
  std::shared_ptr<const Matrix> centred_samples;
  // The fast fit's lag products of the centred samples
  // (analysis/fast/lag_products.h), over trials the sum of each trial's
  // own, lags 0..lag_products_maxlag, enough for
  // the whiteness test at its default lags, which reuses them; null from the
  // exact fit.
  std::shared_ptr<const std::vector<double>> lag_products;
  int32_t lag_products_maxlag = 0;
};

struct VarModel {
  int32_t series = 0;  // NV
  int32_t order = 0;   // P
  // The noise covariance, NV x NV: from a fit, the residual sum of squares
  // over the NT - P fitted samples (over trials, the fit's observations)
  // divided by NT, as in the model file.
  DenseMatrix sigma;
  // A_1 .. A_P: coefficients[k - 1](i, j) is the weight of series j at lag k
  // in the equation of series i (0-based series).
  std::vector<DenseMatrix> coefficients;
  // The series' names and physical units, empty where unknown, and the
  // sampling rate in Hz where known.
  std::vector<std::string> channels;
  std::vector<std::string> units;
  std::optional<double> sampling_rate_hz;
  FitFacts fit;
};

// ACFunc[1..P+1] as the fit leaves them: the noise covariance, then A_1..A_P.
void ModelToFunctions(const VarModel& model, TMatMat& ACFunc);

// The model that ACFunc[1..P+1] hold, NV x NV each.
VarModel ModelOfFunctions(int32_t NV, int32_t P, const TMatMat& ACFunc);

// The model's residuals e(t) = x(t) - sum_k A_k x(t - k) for t = P+1..NT, as
// NT - P rows of NV values; over trials, those of each trial in turn, its
// lags inside it (fit.observations rows). The model must have been fitted
// here.
DenseMatrix Residuals(const VarModel& model);

// A copy of a sample matrix, for a caller that must keep the original.
Matrix CopyOf(const Matrix& samples);

}  // namespace arflow
