#pragma once

// The model of a run worked out anew from its samples, for the Model tab: the
// order table, the fit at the order the run used and the checks of that fit.

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/model_record.h"
#include "toolkit/containers.h"

namespace arflow {

struct ComputedModel {
  ModelRecord record;
  // What could not be computed and why, for the user; the other parts stand.
  std::vector<std::string> notes;
};

// The largest order of the table: statsmodels' default for NT samples, raised
// to the order used so that its place shows on the curves, within what NT
// samples of NV series allow. 0 when the samples allow no table.
int32_t TableMaxOrder(int32_t NT, int32_t NV, int32_t orderUsed);

// The table up to TableMaxOrder, then the fit at `order` and its record, from
// `samples` (NT x NV), which it takes over. A fault of one part leaves a note
// and the other parts; only what `progress` throws leaves the function.
ComputedModel ComputeModel(const std::string& input, Matrix samples, int32_t order, const RunProgress& progress);

}  // namespace arflow
