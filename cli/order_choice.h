#pragma once

// --order auto: the order of each file, chosen from its order table.

#include <string>

#include "analysis/model_record.h"
#include "app/run_preparation.h"
#include "cli/command_line.h"

namespace arflow {

// The largest order that the prepared run can compare and then fit: the
// order table's limit, the FFT length less one, and the order whose fit the
// file has samples enough for, whichever is smallest; at least 1 for a run
// that the preparation accepted at order 1.
int32_t LargestOrderAllowed(const RunFields& fields);

// The order table of the prepared samples up to options.max_order (or the
// default, capped by LargestOrderAllowed) and the criterion that chooses
// from it. Throws std::invalid_argument, with a message for the user, when
// the largest order is not a number or too large for the file, or the table
// has no order at all.
OrderSelectionRecord ChooseOrder(const CliOptions& options, const RunFields& fields, const RunProgress& progress);

}  // namespace arflow
