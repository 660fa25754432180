#include "app/run_options.h"

#include <charconv>
#include <utility>

#include "analysis/exact/result_names.h"
#include "prepare/epochs.h"

namespace arflow {

InputRequest InputRequestOf(const RunOptions& options) {
  InputRequest request;
  request.time_column = options.time_column;
  request.selection.picked = options.channels;
  request.selection.way_to_choose = "under \"Recording options\"";
  return request;
}

namespace {

// The shortest text that reads back as `seconds`: the times are taken as
// the command line takes the same numbers typed.
std::string SecondsText(double seconds) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, seconds);
  return std::string(text, end);
}

}  // namespace

AnalysisRequest WindowAnalysis(RunFields& fields, const SampleSource& source, const RunOptions& options) {
  AnalysisRequest request;
  if (const std::optional<EventTrials>& chosen = options.event_trials) {
    const EpochSpan span = EpochSpanOf(SecondsText(chosen->tmin_s), SecondsText(chosen->tmax_s),
                                       source.sampling_rate_hz);
    CutTrials cut = CutEpochs(fields.X, source.first_sample, chosen->events, chosen->descriptions, span,
                              {"T_min (Recording options)", "T_max"});
    Destroy1(fields.X);
    fields.X = std::move(cut.samples);
    fields.NT = fields.X.NR;
    request.trials = std::move(cut.trials);
  } else {
    // An epoched recording is one model pooled over its epochs.
    request.trials.lengths = source.trial_lengths;
  }
  request.input = fields.FN;
  request.samples = std::move(fields.X);
  request.source = source;
  request.n_freqs = FrequenciesOf(fields);
  if (options.auto_order) {
    request.order.criterion = *options.auto_order;
  } else {
    request.order.order = fields.Q;
  }
  if (options.alpha) request.significance = SignificanceRequest{SignificanceMethod::kAsymptotic, *options.alpha};
  request.outputs.base = ResultBase(options.output_folder, fields.FN);
  request.outputs.record = !source.channels.empty() || !options.AtDefaults();
  // The checks are worked out for the record alone.
  request.checks = request.outputs.record;
  return request;
}

}  // namespace arflow
