/*
 * Counts the numeric values of file FN, as CountValues does.
 */
#include "analysis/utils1.h"

#include "analysis/exact/value_count.h"

namespace arflow {

int32_t TxtNNS(const std::string& FN) { return CountValues(FN).values; }

}  // namespace arflow
