/*
 * Fits the model from one covariance matrix local to the call. The steps run as AutoCov3, then
 * AutoCovMatToPartial, then AutoCovMatToFunc3. The unswept diagonal is copied out before the
 * sweep, and the negated lagged block after it when asked for.
 */
#include "analysis/exact/exact_fit.h"

#include "analysis/exact/mvar_fit.h"

namespace arflow {

ExactFit FitExactly(Matrix& X, int32_t P, bool keep_lag_covariance_inverse, const RunObserver& observer,
                    const Trials& trials) {
  const int32_t NT = X.NR;
  const int32_t NV = X.NC;
  const double covariance_share = static_cast<double>(NT) / (static_cast<double>(NT) + static_cast<double>(NV) * P);

  ExactFit fit;
  // Freed whatever the outcome, as every container is when it goes.
  Matrix ACMat;
  observer.Begin(RunStep::kCovariance);
  AutoCov3(X, ACMat, NT, NV, P, trials, SliceProgress(observer.progress, 0, covariance_share));
  fit.variance.resize(NV);
  // The variances are read before the sweep, which rewrites the diagonal.
  for (int32_t I = 1; I <= NV; ++I) fit.variance[I - 1] = ACMat[I][I];
  observer.Begin(RunStep::kSweeps);
  AutoCovMatToPartial(ACMat, NV, P, SliceProgress(observer.progress, covariance_share, 1 - covariance_share));
  if (keep_lag_covariance_inverse) {
    const int32_t lagged = NV * P;
    fit.lag_covariance_inverse.resize(static_cast<std::size_t>(lagged) * lagged);
    for (int32_t r = 1; r <= lagged; ++r)
      for (int32_t c = 1; c <= lagged; ++c)
        fit.lag_covariance_inverse[static_cast<std::size_t>(r - 1) * lagged + (c - 1)] = -ACMat[NV + r][NV + c];
  }
  AutoCovMatToFunc3(NV, P, ACMat, *fit.ACFunc);
  Destroy1(ACMat);
  return fit;
}

}  // namespace arflow
