#pragma once

// The fast fit for large recordings: the same least-squares model as
// FitModel, from normal equations formed in double from the lag products
// (analysis/lag_products.h) and solved by Cholesky. Where the lagged
// covariance is well conditioned its values agree with FitModel's to 1e-9
// relative; it gives the same bytes on every run and for any thread count.

#include <cstdint>

#include "analysis/fitted_model.h"

namespace arflow {

// A relative error that the double arithmetic of the fast fit can reach
// beyond which its model carries a conditioning_warning: a tenth of the
// 1e-9 it promises, for the estimate is one of order of magnitude.
inline constexpr double kFastFitErrorBound = 1e-10;

// Fits the model of order P to `samples`, which it takes over and centres,
// as FitModel does, with model.fit = "fast". Refuses what FitModel refuses,
// with the same exceptions: a constant series or a lagged series that is a
// combination of the others throws SweepFailure naming the series and lag.
// When the condition number of the lagged covariance (scaled to a unit
// diagonal), times double's rounding and the share of each series' variance
// that its noise leaves, exceeds kFastFitErrorBound, the model carries a
// conditioning_warning saying so.
FittedModel FitModelFast(Matrix samples, int32_t P, const RunProgress& progress = {});

}  // namespace arflow
