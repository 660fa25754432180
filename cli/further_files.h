#pragma once

// The files that --plot and --netcdf add to a run of one model, written
// after its tables and before its record.

#include "analysis/pipeline/analysis_pipeline.h"
#include "cli/command_line.h"

namespace arflow {

// None when the options ask for neither.
decltype(OutputRequest::more) FurtherFiles(const CliOptions& options);

}  // namespace arflow
