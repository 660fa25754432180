#pragma once

// One sample file through the run preparation and the analysis, as the
// command line does it for each FILE.

#include <ostream>
#include <string>

#include "cli/command_line.h"
#include "cli/progress_bar.h"

namespace arflow {

// The sample path from which the result names are made: the file itself, or,
// with an output folder, its name in that folder. The name starts after the
// last "\", "/" or ":", as the result names do.
std::string ResultBase(const std::string& outdir, const std::string& file);

// Prepares and analyses file with the options' parameter texts. The paths of
// the files written go to out, one a line; a refusal or fault goes to err as
// "FILE: message", on one line. True when all three files were written, and
// the CSV and the pictures when the options ask for them.
bool AnalyseFile(const CliOptions& options, const std::string& file, std::ostream& out, std::ostream& err,
                 ProgressBar& progress);

}  // namespace arflow
