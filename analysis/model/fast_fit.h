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

// The relative error that the fast fit promises to stay within of the exact
// fit where its error_estimate is at most kFastFitErrorBound: a tenth of the
// 1e-9, for the estimate is one of order of magnitude.
inline constexpr double kFastFitErrorBound = 1e-10;

// Fits the model of order P to `samples`, which it takes over and centres,
// with fit.method = kFast; the caller has checked them (CheckFittable). A
// constant series or a lagged series that is a combination of the others
// throws SweepFailure naming the series and lag, as the exact fit does.
// fit.error_estimate is the condition number of the lagged covariance
// (scaled to a unit diagonal) times double's rounding, over the smallest
// share of a series' variance that its noise leaves.
// Over trials, from the lag products of each trial (PooledLaggedSums), the
// samples centred as trials.demeaning says.
VarModel FitFast(Matrix samples, int32_t P, const RunProgress& progress = {}, const Trials& trials = {},
                 bool lag_covariance_inverse = true);

}  // namespace arflow
