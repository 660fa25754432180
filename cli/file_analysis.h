#pragma once

// One sample file through the run preparation and the analysis, as the
// command line does it for each FILE.

#include <ostream>
#include <string>
#include <vector>

#include "analysis/exact/result_names.h"
#include "cli/command_line.h"
#include "cli/progress_bar.h"

namespace arflow {

// The first pair of files that would write the same result names, as
// "x.edf and x.bdf would both write /out/x-model.json ...", or empty when
// every file writes its own.
std::string SameResultNames(const std::string& outdir, const std::vector<std::string>& files);

// The FILE that stands for standard input.
inline constexpr const char* kStandardInputFile = "-";

// Prepares and analyses file with the options' parameter texts. Without
// --series the number of series is the count of values on the file's first
// data line; a --series that differs from it is warned of on err. File "-"
// reads the samples from standard input (the caller makes sure there is an
// output folder), and its results are named "stdin-..."; any other file
// that doesn't exist is refused as "FILE: no such file". The paths of
// the files written go to out, one a line; a refusal or fault goes to err as
// "FILE: message", on one line. True when all three files were written, and
// the CSV and the pictures when the options ask for them.
bool AnalyseFile(const CliOptions& options, const std::string& file, std::ostream& out, std::ostream& err,
                 ProgressBar& progress);

}  // namespace arflow
