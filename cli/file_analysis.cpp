#include "cli/file_analysis.h"

#include <algorithm>
#include <exception>
#include <new>
#include <vector>

#include "analysis/analysis_run.h"
#include "app/run_preparation.h"
#include "cli/spectra_outputs.h"
#include "toolkit/result_batch.h"

namespace arflow {

namespace {

// Some messages break their line with a CR, which would return to the start
// of a terminal's line: each report keeps to one line instead.
std::string OneLine(std::string message) {
  std::replace(message.begin(), message.end(), '\r', ' ');
  std::replace(message.begin(), message.end(), '\n', ' ');
  return message;
}

}  // namespace

std::string ResultBase(const std::string& outdir, const std::string& file) {
  if (outdir.empty()) return file;
  const std::size_t separator = file.find_last_of("\\/:");
  const std::string name = separator == std::string::npos ? file : file.substr(separator + 1);
  return outdir.ends_with('/') ? outdir + name : outdir + "/" + name;
}

bool AnalyseFile(const CliOptions& options, const std::string& file, std::ostream& out, std::ostream& err,
                 ProgressBar& progress) {
  auto report = [&](const std::string& message) { err << file << ": " << OneLine(message) << '\n'; };
  try {
    RunFields fields;
    fields.FN = file;
    PreparationHooks hooks;
    hooks.ShowMessage = report;
    if (!PrepareRun({options.series, options.order, options.samples, options.freqs}, fields, hooks)) {
      return false;
    }
    RunObserver observer;
    observer.progress = [&progress](double fraction) { progress.Update(fraction); };
    // Named once they are in place, when the whole run has succeeded.
    std::vector<std::string> written;
    observer.written = [&written](const std::string& path) { written.push_back(path); };
    progress.Start(file);
    const std::string base = ResultBase(options.outdir, file);
    WriteAllOrNothing([&] {
      iCoh_Do1(base, fields.X, fields.Q, fields.NFreq, observer);
      progress.Finish();
      WriteSpectraOutputs(options, base, observer.written);
    });
    for (const std::string& path : written) out << path << std::endl;
    return true;
  } catch (const std::bad_alloc&) {
    progress.Finish();
    report("Out of memory.");
  } catch (const std::exception& error) {
    progress.Finish();
    report(error.what());
  }
  return false;
}

}  // namespace arflow
