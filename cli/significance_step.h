#pragma once

// The significance options of arflow-cli.

#include <optional>

#include "analysis/pipeline/analysis_pipeline.h"
#include "cli/command_line.h"

namespace arflow {

// Nothing when the options ask for no significance. Throws
// std::invalid_argument, with the option to fix, for a level, a number of
// surrogates or a seed that is refused.
std::optional<SignificanceRequest> SignificanceOptions(const CliOptions& options);

}  // namespace arflow
