#include "app/run_options.h"

#include <utility>

#include "analysis/exact/result_names.h"

namespace arflow {

InputRequest InputRequestOf(const RunOptions& options) {
  InputRequest request;
  request.time_column = options.time_column;
  request.selection.picked = options.channels;
  request.selection.way_to_choose = "under \"Recording options\"";
  return request;
}

AnalysisRequest WindowAnalysis(RunFields& fields, const SampleSource& source, const RunOptions& options) {
  AnalysisRequest request;
  request.input = fields.FN;
  request.samples = std::move(fields.X);
  request.source = source;
  // An epoched recording is one model pooled over its epochs.
  request.trials.lengths = source.trial_lengths;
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
