#pragma once

// The steps of the exact fit, shared by the analysis run and the model in
// memory: AutoCov3, AutoCovMatToPartial and AutoCovMatToFunc3, with what the
// statistics beyond the result files keep of the swept covariance.

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/exact/run_observer.h"
#include "analysis/exact/trials.h"
#include "toolkit/containers.h"

namespace arflow {

struct ExactFit {
  // ACFunc[1] is the noise covariance, ACFunc[k+1] the coefficient matrix A_k.
  std::unique_ptr<TMatMat> ACFunc = std::make_unique<TMatMat>();
  // Each series' mean square over the fitted samples t = P+1..NT (of each
  // trial), divided by NT: the diagonal of the lagged covariance before it is swept.
  std::vector<real> variance;
  // Minus the lagged block of the swept covariance, NV*P x NV*P row by row
  // (index (k-1)*NV + j for series j at lag k): the inverse of the covariance
  // of the lagged samples, divided by NT as in the run. Empty unless asked for.
  std::vector<real> lag_covariance_inverse;
};

// Fits the model of order P to X (NT x NV), which comes back with its column
// means removed. Reports kCovariance and kSweeps to the observer, and the
// progress of both, the covariance's share being NT / (NT + NV P): its NT
// rank-one updates and the NV P sweeps each pass over the whole triangle.
// Throws what AutoCov3 and AutoCovMatToPartial throw; the work storage is
// released whatever the outcome.
// With trials (analysis/exact/trials.h), the pooled fit: AutoCov3 over the
// trials; the caller has checked them (CheckTrials).
ExactFit FitExactly(Matrix& X, int32_t P, bool keep_lag_covariance_inverse, const RunObserver& observer = {},
                    const Trials& trials = {});

}  // namespace arflow
