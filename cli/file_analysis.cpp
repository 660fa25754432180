#include "cli/file_analysis.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <vector>

#include "analysis/exact/mvar_fit.h"
#include "analysis/exact/result_names.h"
#include "analysis/exact/value_count.h"
#include "analysis/pipeline/analysis_pipeline.h"
#include "cli/further_files.h"
#include "cli/order_choice.h"
#include "cli/significance_step.h"
#include "cli/standard_input.h"
#include "cli/window_run.h"
#include "prepare/file_exists.h"
#include "prepare/input_format.h"
#include "prepare/input_preparation.h"
#include "prepare/integer_field.h"

namespace arflow {

namespace {

// The lags of the whiteness test: 0 for the default.
int32_t WhitenessLags(const CliOptions& options) {
  if (options.whiteness_lags.empty()) return 0;
  const std::optional<int32_t> lags = ParseIntegerField(options.whiteness_lags);
  if (!lags || *lags < 1) {
    throw std::invalid_argument("--whiteness-lags must be a whole number of at least 1, not \"" +
                                options.whiteness_lags + "\"");
  }
  return *lags;
}

// --- The number of series from the first data line ---

// The text of --series for path: as given, or, when none is given, the count
// of values on the first data line. Empty after a refusal, which report has
// been given; a given number that differs from the first line goes to warn.
std::string SeriesText(const CliOptions& options, const std::string& path,
                       const std::function<void(const std::string&)>& report,
                       const std::function<void(const std::string&)>& warn) {
  // A missing file is for the preparation to refuse, after the checks of the fields.
  if (!FileExists(path)) return options.series.empty() ? "2" : options.series;
  const ValueCount first = CountFirstLineValues(path);
  if (options.series.empty()) {
    if (first.values == 0 && first.stopped_at_text) {
      report(first.where);
    } else if (first.values == 0) {
      report("the file holds no values");
    } else if (first.values == 1) {
      report("the first data line holds 1 value: give --series N for rows that continue on the next line");
    } else {
      return std::to_string(first.values);
    }
    return "";
  }
  const std::optional<int32_t> given = ParseIntegerField(options.series);
  if (given && *given >= 2 && first.values > 0 && *given != first.values) {
    warn("--series " + std::to_string(*given) + ", but the first data line holds " +
         std::to_string(first.values) + (first.values == 1 ? " value" : " values") +
         (*given > first.values ? ": each row continues on the next line"
                                : ": only the first " + std::to_string(*given) + " values of each line are read"));
  }
  return options.series;
}

}  // namespace

std::string SameResultNames(const std::string& outdir, const std::vector<std::string>& files) {
  // Each name made once: a batch of hundreds of files has tens of thousands of pairs.
  std::vector<std::string> model_files;
  model_files.reserve(files.size());
  for (const std::string& file : files)
    model_files.push_back(
        ReplaceExtension(ResultBase(outdir, file == kStandardInputFile ? "stdin" : file), kModelFileSuffix));
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (std::size_t j = i + 1; j < files.size(); ++j) {
      if (files[i] != files[j] && model_files[i] == model_files[j]) {
        return files[i] + " and " + files[j] + " would both write " + model_files[i] +
               " and the other results of that name: rename one, or give each its own --outdir";
      }
    }
  }
  return "";
}

bool AnalyseFile(const CliOptions& options, const std::string& file, std::ostream& out, std::ostream& err,
                 ProgressBar& progress) {
  // "-": the samples of standard input, its results named "stdin-...".
  const bool from_stdin = file == kStandardInputFile;
  const std::string label = from_stdin ? "stdin" : file;
  auto report = [&](const std::string& message) { err << label << ": " << OneLine(message) << '\n'; };
  auto warn = [&](const std::string& message) { err << label << ": warning: " << OneLine(message) << '\n'; };
  try {
    WhitenessLags(options);  // refused before the file is read
    std::optional<StandardInputCopy> input;
    if (from_stdin) {
      input.emplace();
      if (!input->error().empty()) {
        report(input->error());
        return false;
      }
    }
    if (!from_stdin && !std::filesystem::exists(file)) {
      report("no such file");
      return false;
    }
    RunFields fields;
    SampleSource source;
    // Windows at a given order read a long record piece by piece, never
    // holding it whole.
    std::unique_ptr<SampleStream> stream;
    const bool streamed = !options.window.empty() && options.order != "auto";
    if (!PrepareFile(options, from_stdin ? input->path() : file, {report, warn, report}, std::nullopt, fields,
                     source, streamed ? &stream : nullptr)) {
      return false;
    }
    const std::string base = ResultBase(options.outdir, from_stdin ? "stdin" : file);
    Trials epochs;
    epochs.lengths = source.trial_lengths;
    if (!options.window.empty()) {
      // An epoched recording's windows are time-locked to its epochs.
      progress.Start(label);
      RunWindows(options, file, fields, source, base, out, warn, progress, std::move(epochs), 0, std::move(stream));
      progress.Finish();
      return true;
    }
    // An epoched recording is one model over its epochs.
    AnalysePrepared(options, {file, base, label}, fields, source, std::move(epochs), out, warn,
                    progress);
    return true;
  } catch (...) {
    ReportFailure(report, progress);
  }
  return false;
}

bool PrepareFile(const CliOptions& options, const std::string& path, const FileMessages& messages,
                 std::optional<int64_t> fewest_samples, RunFields& fields, SampleSource& source,
                 std::unique_ptr<SampleStream>* stream) {
  fields.FN = path;
  // A recording names its channels; a plain-text file gives its series on
  // its first data line.
  const bool recording = ChooseInputFormat(fields.FN, options.format) != InputFormat::kText;
  const std::string series = recording ? options.series : SeriesText(options, fields.FN, messages.report, messages.warn);
  if (!recording && series.empty()) return false;
  PreparationHooks hooks;
  hooks.ShowMessage = messages.report;
  hooks.Warn = messages.warn;
  hooks.Note = messages.note;
  hooks.samplesFieldName = "--samples";
  hooks.frequenciesAfterSamples = true;
  hooks.fewestSamples = fewest_samples;
  // With --order auto the preparation checks the fields with the smallest
  // order; the order chosen is then held to what the file allows.
  const bool auto_order = options.order == "auto";
  InputRequest request{options.format, options.time_column,
                       {options.channels, options.start, options.duration}, options.series_given};
  return PrepareInput({series, auto_order ? "1" : options.order, options.samples, options.freqs}, request, fields,
                      hooks, source, stream);
}

void AnalysePrepared(const CliOptions& options, const RunNames& names, RunFields& fields, const SampleSource& source,
                     Trials trials, std::ostream& out, const std::function<void(const std::string&)>& warn,
                     ProgressBar& progress) {
  AnalysisRequest analysis;
  analysis.input = names.input;
  analysis.order = OrderOptions(options, fields, trials);
  analysis.significance = SignificanceOptions(options);
  analysis.method = options.fast ? FitMethod::kFast : FitMethod::kExact;
  analysis.n_freqs = FrequenciesOf(fields);
  analysis.whiteness_lags = WhitenessLags(options);
  analysis.eigenvalues = options.eigenvalues == "all" ? EigenvalueList::kAll : EigenvalueList::kLargest;
  analysis.samples = std::move(fields.X);
  trials.demeaning = ParseDemeaning(options.demean).value_or(Demeaning::kTrial);
  analysis.trials = std::move(trials);
  analysis.source = source;
  analysis.outputs.base = names.base;
  analysis.outputs.csv = options.csv;
  analysis.measures = options.measures;
  analysis.outputs.more = FurtherFiles(options);
  analysis.observer.progress = [&progress](double fraction) { progress.Update(fraction); };
  // The bar is gone before the files are written, and before a warning.
  analysis.observer.step = [&progress](RunStep step) {
    if (step == RunStep::kWriting) progress.Finish();
  };
  analysis.observer.written = [&out](const std::string& path) { out << path << std::endl; };
  analysis.warn = [&](const ModelWarning& warning) {
    progress.Finish();
    warn(warning.message);
  };
  analysis.strict = options.strict;
  progress.Start(names.label);
  RunAnalysis(std::move(analysis));
  progress.Finish();
}

void ReportFailure(const std::function<void(const std::string&)>& report, ProgressBar& progress) {
  progress.Finish();
  try {
    throw;
  } catch (const std::bad_alloc&) {
    report("Out of memory.");
  } catch (const SweepFailure& failure) {
    report(failure.ExplanationFirst());
  } catch (const std::exception& error) {
    report(error.what());
  }
}

std::string OneLine(std::string message) {
  std::replace(message.begin(), message.end(), '\r', ' ');
  for (std::size_t at = message.find('\n'); at != std::string::npos; at = message.find('\n', at)) {
    message.replace(at, 1, ": ");
  }
  return message;
}

}  // namespace arflow
