// arflow-cli: the analysis of arflow for batch work, without a window.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "analysis/results/netcdf_library.h"
#include "cli/command_line.h"
#include "cli/event_listing.h"
#include "cli/file_analysis.h"
#include "cli/progress_bar.h"
#include "cli/trial_analysis.h"
#include "toolkit/allocator_steps.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/parallel_for.h"

#ifndef ARFLOW_VERSION
// The --version text when the build defines no version of its own.
#define ARFLOW_VERSION "unknown"
#endif

namespace {

// Exit statuses: 0 when every FILE was analysed; 1 when any FILE failed, the output folder
// couldn't be made or standard output was lost; 2 when the command line was refused.
constexpr int kAllAnalysed = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;

// Returns kUsageError so that callers can hand it straight back as the exit status.
int UsageError(const std::string& message) {
  std::cerr << "arflow-cli: " << message << "\nTry 'arflow-cli --help' for more information.\n";
  return kUsageError;
}

// Picks one of four paths: --list-events, which makes no folder and writes no results; --trials,
// one joint run; --epochs, per FILE; or the plain per-FILE analysis. A failing FILE only sets the
// status to 1, and the later FILEs are still tried.
int Run(const arflow::CliOptions& options) {
  if (options.list_events) {
    int status = kAllAnalysed;
    for (const std::string& file : options.files) {
      if (!arflow::ListEvents(options, file, std::cout, std::cerr)) status = kSomeFailed;
    }
    return status;
  }
  // Trials write one set of results, named after the first FILE or --name.
  if (const std::string same = options.trials ? "" : arflow::SameResultNames(options.outdir, options.files);
      !same.empty()) {
    return UsageError(same);
  }
  // The folder is made once, before any FILE, so every run can write into it; a folder that
  // already exists is not an error.
  if (!options.outdir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.outdir, error);
    if (error) {
      std::cerr << "arflow-cli: can't create the folder \"" << options.outdir << "\": " << error.message()
                << '\n';
      return kSomeFailed;
    }
  }
  // Loaded once, before the runs, only when windows or --netcdf will need the library.
  if (!options.window.empty() || options.netcdf) arflow::LoadNetcdfAhead();
  arflow::ProgressBar progress(stderr);
  // All FILEs make one model here, so there is one outcome for the whole run.
  if (options.trials) return arflow::AnalyseTrials(options, std::cout, std::cerr, progress) ? kAllAnalysed : kSomeFailed;
  int status = kAllAnalysed;
  if (!options.epochs.empty()) {
    for (const std::string& file : options.files)
      if (!arflow::AnalyseEpochs(options, file, std::cout, std::cerr, progress)) status = kSomeFailed;
    return status;
  }
  for (const std::string& file : options.files) {
    if (!arflow::AnalyseFile(options, file, std::cout, std::cerr, progress)) status = kSomeFailed;
  }
  return status;
}

// The paths of the files written are what a batch script reads: output that
// was lost is a failure like any other, not a success.
int WithStandardOutputWritten(int status) {
  // Both buffers are flushed and checked, the C++ stream first and then C stdio, because the
  // written paths may go through either; errno then tells why fflush failed.
  std::cout.flush();
  if (std::cout.good() && std::fflush(stdout) == 0) return status;
  std::cerr << "arflow-cli: can't write to the standard output: " << std::strerror(errno) << '\n';
  // A status that is already a failure is kept as it is; only a success becomes 1.
  return status == kAllAnalysed ? kSomeFailed : status;
}

int Main(int argc, char** argv) {
  // The floating-point environment and allocator are set before any parsing or analysis runs.
  arflow::SetFloatingPointEnvironment();
  arflow::SetAllocatorSteps();
  // argv[0], the program's name, is left out of the parsed words.
  const arflow::ParsedCommandLine parsed = arflow::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (const auto* usage = std::get_if<arflow::UsageError>(&parsed)) return UsageError(usage->message);
  if (std::holds_alternative<arflow::ShowHelp>(parsed)) {
    std::cout << arflow::UsageText();
    return kAllAnalysed;
  }
  if (std::holds_alternative<arflow::ShowVersion>(parsed)) {
    std::cout << "arflow-cli " ARFLOW_VERSION "\n";
    return kAllAnalysed;
  }
  const auto& options = std::get<arflow::CliOptions>(parsed);
  // Counted so that "-" can be checked twice: its results need --outdir, and standard input can be
  // read only once.
  const auto stdin_files = std::count(options.files.begin(), options.files.end(), arflow::kStandardInputFile);
  if (stdin_files > 0 && options.outdir.empty()) {
    return UsageError("- reads the samples from standard input: give --outdir for its results");
  }
  if (stdin_files > 1) return UsageError("- can be given once: standard input is read only once");
  // A thread count of 0 or less leaves the default limit.
  if (options.threads > 0) arflow::SetThreadLimit(options.threads);
  return Run(options);
}

}  // namespace

int main(int argc, char** argv) {
  // Every path out of Main, help and version included, goes through the check on standard output.
  return WithStandardOutputWritten(Main(argc, argv));
}
