#pragma once

// What makes a run of models over time questionable: the warnings of its
// record (analysis/pipeline/model_warnings.h) that concern the whole run
// (the order chosen, an event channel, the fast fit's digits at the worst
// window), and those of its windows: windows whose model is not stable, and
// too few samples per coefficient in each window.

#include <vector>

#include "analysis/results/model_record.h"

namespace arflow {

// `record` holds its "windows" and, as the fit's error estimate, the largest
// of any window.
std::vector<ModelWarning> WindowWarningsOf(const ModelRecord& record, bool order_chosen);

}  // namespace arflow
