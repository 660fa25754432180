/*
 * Computes the fewest samples in 64 bits; NV 4 and P 5 give 29.
 */
#include "analysis/exact/minimum_samples.h"

namespace arflow {

int64_t MinimumSamples(int32_t NV, int32_t P) { return int64_t{NV} * (int64_t{P} + 1) + P; }

}  // namespace arflow
