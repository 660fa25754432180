#pragma once

// The fast fit for large recordings, behind Fit (analysis/model/fit.h): the
// same least-squares model as the exact fit, from normal equations formed in
// double from the lag products (analysis/fast/lag_products.h) and solved by
// Cholesky. Where the lagged covariance is well conditioned its values agree
// with the exact fit's to 1e-9 relative; it gives the same bytes on every run
// and for any thread count.

#include <cstdint>

#include "analysis/model/var_model.h"
#include "toolkit/progress.h"

namespace arflow {

// A relative error that the double arithmetic of the fast fit can reach
// beyond which its model carries a conditioning_warning: a tenth of the
// 1e-9 it promises, for the estimate is one of order of magnitude.
inline constexpr double kFastFitErrorBound = 1e-10;

// Fits the model of order P to `samples`, which it takes over and centres,
// with fit.method = kFast; the caller has checked them (CheckFittable). A
// constant series or a lagged series that is a combination of the others
// throws SweepFailure naming the series and lag, as the exact fit does.
// When the condition number of the lagged covariance (scaled to a unit
// diagonal), times double's rounding and the share of each series' variance
// that its noise leaves, exceeds kFastFitErrorBound, the model carries a
// conditioning_warning saying so.
VarModel FitFast(Matrix samples, int32_t P, const RunProgress& progress = {});

}  // namespace arflow
