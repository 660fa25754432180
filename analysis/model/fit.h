#pragma once

// The one entry of the fit, for every front end and the pipeline.

#include <cstdint>
#include <functional>

#include "analysis/exact/run_observer.h"
#include "analysis/model/var_model.h"
#include "toolkit/containers.h"
#include "toolkit/progress.h"

namespace arflow {

struct FitOptions {
  FitMethod method = FitMethod::kExact;
  RunProgress progress = {};
  // Told as the exact fit begins its covariance and its sweeps.
  std::function<void(RunStep step)> step = {};
  // The trials that the samples hold, one after another, and their
  // demeaning (analysis/exact/trials.h); no lengths: one recording.
  Trials trials{};
  // Whether the model keeps fit.lag_covariance_inverse, which the
  // asymptotic significance and the conditional Granger causality need: the
  // fast fit's inverse costs more than its solve (64 series at order 20: 55
  // of 100 ms). Without it the matrix is empty.
  bool lag_covariance_inverse = true;
};

// Fits the model of order `order` to `samples` (NT rows by NV series), which
// it takes over and centres. The exact fit's numbers are those that the
// analysis run writes to the model file before their rounding to eight
// digits; the fast fit agrees with them to 1e-9 relative where the lagged
// covariance is well conditioned, and gives the same bytes on every run and
// for any thread count.
//
// Over trials, one model pooled over them: every lag inside its own trial,
// the samples centred as options.trials.demeaning says; one trial (or none
// given) with kTrial demeaning is the fit of one recording, to the bit.
//
// Throws std::invalid_argument for an order below 1, no series, an order
// beyond the capacity of the lag store, or fewer samples than MinimumSamples
// (analysis/exact/minimum_samples.h) (the message gives the numbers; over
// trials, fewer lagged observations than NV (P+1), or a trial shorter than
// P + 1 samples, named, or ensemble demeaning of trials of different
// lengths);
// SweepFailure for a singular lagged covariance, or a lagged series that is
// a combination of the others (naming the series and lag); FloatingPointFault
// for an arithmetic fault.
VarModel Fit(Matrix samples, int32_t order, const FitOptions& options = {});

// The refusals of Fit that come before any arithmetic: std::invalid_argument.
void CheckFittable(const Matrix& samples, int32_t order, const Trials& trials = {});
// The same for NT samples of NV series.
void CheckFittable(int32_t NT, int32_t NV, int32_t order, const Trials& trials = {});

}  // namespace arflow
