#pragma once

#include <cstdint>

namespace arflow {

// The fewest samples that a model of order P of NV series can be fitted to:
// the NV*(P+1) square lagged covariance is a sum of NT - P outer products, so
// it is singular with fewer than NV*(P+1) + P samples.
int64_t MinimumSamples(int32_t NV, int32_t P);

}  // namespace arflow
