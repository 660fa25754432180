#include "cli/file_analysis.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>

#include "analysis/analysis_run.h"
#include "analysis/fitted_model.h"
#include "analysis/model_record.h"
#include "analysis/result_names.h"
#include "app/integer_field.h"
#include "app/run_preparation.h"
#include "cli/order_choice.h"
#include "cli/significance_step.h"
#include "cli/spectra_outputs.h"

namespace arflow {

namespace {

// Some messages break their line with a CR, which would return to the start
// of a terminal's line: each report keeps to one line instead.
std::string OneLine(std::string message) {
  std::replace(message.begin(), message.end(), '\r', ' ');
  std::replace(message.begin(), message.end(), '\n', ' ');
  return message;
}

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

RunProgress Part(ProgressBar& progress, double start, double width) {
  return [&progress, start, width](double fraction) { progress.Update(start + width * fraction); };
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
    const bool auto_order = options.order == "auto";
    const int32_t whiteness_lags = WhitenessLags(options);
    RunFields fields;
    fields.FN = file;
    PreparationHooks hooks;
    hooks.ShowMessage = report;
    // With --order auto the preparation checks the fields with the smallest
    // order; the order chosen is then held to what the file allows.
    if (!PrepareRun({options.series, auto_order ? "1" : options.order, options.samples, options.freqs}, fields,
                    hooks)) {
      return false;
    }
    progress.Start(file);
    std::optional<OrderSelectionRecord> selection;
    // The surrogates refit the model many times: they take most of the bar.
    const double fitted_from = auto_order ? 0.3 : 0;
    const double fitted_to = options.significance == "surrogate" ? fitted_from + 0.1 : 1;
    if (auto_order) {
      selection = ChooseOrder(options, fields, Part(progress, 0, fitted_from));
      fields.Q = selection->table.Chosen(selection->criterion);
    }
    const FittedModel model = FitModel(std::move(fields.X), fields.Q, Part(progress, fitted_from, fitted_to - fitted_from));
    // The checks come before any file, so that a refused test writes nothing.
    ModelRecord record = RecordOfModel(file, model, whiteness_lags);
    record.order_selection = std::move(selection);
    const std::optional<SignificanceStep> significance =
        ComputeSignificance(options, model, fields.NFreq, Part(progress, fitted_to, 1 - fitted_to));
    if (significance) record.significance = significance->record;
    progress.Finish();

    RunObserver observer;
    observer.written = [&out](const std::string& path) { out << path << std::endl; };
    const std::string base = ResultBase(options.outdir, file);
    WriteResults(base, model, fields.NFreq, observer);
    if (significance) WriteThresholdTables(base, significance->Thresholds(), observer.written);
    const std::string record_path = ReplaceExtension(base, kModelRecordSuffix);
    WriteModelRecord(record_path, record);
    observer.written(record_path);
    WriteSpectraOutputs(options, base, observer.written);
    return true;
  } catch (const std::bad_alloc&) {
    progress.Finish();
    report("out of memory");
  } catch (const std::exception& error) {
    progress.Finish();
    report(error.what());
  }
  return false;
}

}  // namespace arflow
