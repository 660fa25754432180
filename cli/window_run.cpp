/*
 * Turns the command-line options of a windowed run into a WindowAnalysisRequest and hands it to
 * RunWindowAnalysis. Window and step lengths are converted to sample counts through the
 * recording's rate. The samples, the stream and the trials are moved into the request, so fields.X
 * is left empty for the caller. Progress updates, written paths and warnings go back to the
 * caller's progress bar and streams, which the callbacks capture by reference.
 */
#include "cli/window_run.h"

#include <filesystem>
#include <limits>
#include <stdexcept>

#include "analysis/pipeline/window_analysis.h"
#include "cli/order_choice.h"
#include "cli/significance_step.h"
#include "cli/window_pictures.h"
#include "prepare/channel_selection.h"

namespace arflow {

namespace {

// The request holds lengths as int32_t. A larger 64-bit count from SamplesOf is refused with
// std::invalid_argument rather than being allowed to wrap.
int32_t WindowSamples(const char* option, const std::string& text, const std::optional<double>& rate) {
  const int64_t samples = SamplesOf(option, text, rate);
  if (samples > std::numeric_limits<int32_t>::max()) {
    throw std::invalid_argument(std::string(option) + " \"" + text + "\": that is far beyond the end of the recording");
  }
  return static_cast<int32_t>(samples);
}

}  // namespace

std::optional<std::string> WindowOptionsRefusal(const CliOptions& options) {
  // Without --window, only a lone --step is refused. The other checks apply only once windows are
  // asked for.
  if (options.window.empty()) {
    if (!options.step.empty()) return "--step goes with --window";
    return std::nullopt;
  }
  if (options.csv) return "--csv doesn't go with --window: the windows' spectra are in NAME-iCoh.nc and NAME-gPDC.nc";
  if (options.significance == "surrogate") {
    return "--window takes --significance asymptotic: surrogates would refit every window a hundred times";
  }
  return std::nullopt;
}

void RunWindows(const CliOptions& options, const std::string& file, RunFields& fields, const SampleSource& source,
                const std::string& base, std::ostream& out, const std::function<void(const std::string&)>& warn,
                ProgressBar& progress, Trials trials, int64_t trial_start, std::unique_ptr<SampleStream> stream) {
  WindowAnalysisRequest request;
  request.input = file;
  request.order = OrderOptions(options, fields);
  request.significance = SignificanceOptions(options);
  request.n_freqs = FrequenciesOf(fields);
  request.measures = options.measures;
  request.length = WindowSamples("--window", options.window, source.sampling_rate_hz);
  // Without --step, the step equals the length, so the windows sit end to end without overlap: a
  // 200-sample window steps by 200.
  request.step = options.step.empty() ? request.length : WindowSamples("--step", options.step, source.sampling_rate_hz);
  request.samples = std::move(fields.X);
  request.stream = std::move(stream);
  request.source = source;
  // When --demean yields no value, each trial is demeaned.
  trials.demeaning = ParseDemeaning(options.demean).value_or(Demeaning::kTrial);
  request.trials = std::move(trials);
  request.trial_start = trial_start;
  request.base = base;
  // These lambdas hold progress and out by reference, so the request must not outlive them.
  request.observer.progress = [&progress](double fraction) { progress.Update(fraction); };
  request.observer.written = [&out](const std::string& path) { out << path << std::endl; };
  // The bar is finished before the warning is printed, so the message doesn't mix with the bar's
  // line.
  request.warn = [&](const ModelWarning& warning) {
    progress.Finish();
    warn(warning.message);
  };
  request.strict = options.strict;
  // Pictures are titled with the file name only, without its directories. This must happen before
  // the request is moved into the analysis.
  if (options.plot) DrawWindowPictures(request, std::filesystem::path(file).filename().string());
  RunWindowAnalysis(std::move(request));
}

}  // namespace arflow
