#pragma once

// The solve of the fast fit (analysis/model/fast_fit.h) from the lagged sums
// alone, for every fit whose normal equations are formed elsewhere: the
// windows of a record (analysis/model/window_fits.h) sum theirs from blocks.

#include <cstdint>
#include <vector>

#include "analysis/model/var_model.h"

namespace arflow {

// The model of order P whose normal equations are `sums`, the centred
// lagged sums as LaggedSums (analysis/fast/lag_products.h) lays them out
// (DIM x DIM, DIM = NV (P+1)), over the NT samples the noise covariance and
// the variances are divided by. fit.method is kFast, fit.samples NT,
// fit.observations NT - P (those of one span: a pooled fit sets its own); the
// samples and lag products are left null; fit.lag_covariance_inverse is
// left empty unless asked for. Throws SweepFailure for a constant series or
// a lagged series that is a combination of the others, FloatingPointFault
// for an arithmetic fault.
VarModel FitLaggedSums(const std::vector<double>& sums, int32_t NV, int32_t P, int32_t NT,
                       bool lag_covariance_inverse = true);

}  // namespace arflow
