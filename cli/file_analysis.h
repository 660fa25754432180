#pragma once

// One sample file through the run preparation and the analysis, as the
// command line does it for each FILE.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/exact/result_names.h"
#include "cli/command_line.h"
#include "analysis/exact/trials.h"
#include "cli/progress_bar.h"
#include "prepare/run_preparation.h"
#include "toolkit/recording.h"
#include "toolkit/sample_stream.h"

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

// Where the preparation of a file tells its refusal, its warnings and its
// notes, each one line.
struct FileMessages {
  std::function<void(const std::string&)> report;
  std::function<void(const std::string&)> warn;
  std::function<void(const std::string&)> note;
};

// The preparation of the sample file at `path` (plain text or a recording)
// as the options ask, AnalyseFile's: the series from its first data line
// unless --series gives them, the channels and window of a recording. With
// fewest_samples, the fewest it may hold in place of what the order needs.
// With stream, the samples are left in the file for *stream to read
// (PrepareInput). False after one message to messages.report.
bool PrepareFile(const CliOptions& options, const std::string& path, const FileMessages& messages,
                 std::optional<int64_t> fewest_samples, RunFields& fields, SampleSource& source,
                 std::unique_ptr<SampleStream>* stream = nullptr);

// How a run names its input: the file as given (for the record), the path
// its result names are made from, and the name its messages go under.
struct RunNames {
  std::string input;
  std::string base;
  std::string label;
};

// The analysis of prepared samples, fields.X holding `trials` one after
// another, as the options ask: the paths written to out, the warnings to
// warn. Throws what RunAnalysis throws and the options' refusals.
void AnalysePrepared(const CliOptions& options, const RunNames& names, RunFields& fields, const SampleSource& source,
                     Trials trials, std::ostream& out, const std::function<void(const std::string&)>& warn,
                     ProgressBar& progress);

// Inside a catch: reports the failure of a run on one line, as AnalyseFile
// does.
void ReportFailure(const std::function<void(const std::string&)>& report, ProgressBar& progress);

// A message on one line: a CR becomes a blank, a line break ": ".
std::string OneLine(std::string message);

}  // namespace arflow
