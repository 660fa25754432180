#pragma once

// The order options of arflow-cli for a prepared file.

#include "analysis/pipeline/analysis_pipeline.h"
#include "cli/command_line.h"
#include "prepare/run_preparation.h"

namespace arflow {

// --order, --max-order and --criterion for the prepared run. With --order
// auto the order is chosen from the table up to --max-order (none: the
// default). Throws std::invalid_argument, with a message for the user, when
// the largest order is not a number or too large for the file.
// Over trials (the samples hold them one after another), the largest order
// that they allow.
OrderRequest OrderOptions(const CliOptions& options, const RunFields& fields, const Trials& trials = {});

}  // namespace arflow
