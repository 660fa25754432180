#pragma once

// What the window's "Recording options" ask of a run, as plain data, and the
// analysis request of a run prepared with them. Left at their defaults they
// ask for nothing: the run writes the three files as it always has.

#include <optional>
#include <string>
#include <vector>

#include "analysis/model/order_selection.h"
#include "analysis/pipeline/analysis_pipeline.h"
#include "prepare/input_preparation.h"
#include "toolkit/recording.h"

namespace arflow {

// The trials cut around a recording's events, as "--epochs" cuts them.
struct EventTrials {
  // The descriptions ticked, and the recording's events as its header gives them.
  std::vector<std::string> descriptions;
  std::vector<RecordingEvent> events;
  // Each trial's span in seconds from its event's onset, both ends included.
  double tmin_s = -0.2;
  double tmax_s = 0.5;
};

struct RunOptions {
  // The time column of a delimited file; empty: none.
  std::string time_column;
  // The channels ticked, by their 0-based places in the file; none: every
  // channel but the trigger channels, as the file is read without options.
  std::optional<std::vector<int32_t>> channels;
  // The order chosen from the order table by this criterion, in place of
  // the "AR order" field.
  std::optional<Criterion> auto_order;
  // The asymptotic thresholds at this significance level.
  std::optional<double> alpha;
  // Where the results go; empty: beside the sample file.
  std::string output_folder;
  // One model pooled over the trials around these events; none: the
  // samples as read.
  std::optional<EventTrials> event_trials;

  bool AtDefaults() const {
    return time_column.empty() && !channels && !auto_order && !alpha && output_folder.empty() && !event_trials;
  }
};

// What the preparation reads of the file with these options; its refusals
// name the options by their place in the window.
InputRequest InputRequestOf(const RunOptions& options);

// The analysis of a prepared run (fields after PrepareInput, whose samples
// it takes over, and the source it described) with these options. The
// record, NAME-model.json, is written where the run has more to tell than
// the three files can hold: a recording's channel names, units and rate, an
// order table or thresholds; a plain-text file without options gives the
// three files alone. With event trials the samples are first replaced by
// the trials cut from them (prepare/epochs.h), whose count left out is in
// the request's trials; their refusals are std::invalid_argument.
AnalysisRequest WindowAnalysis(RunFields& fields, const SampleSource& source, const RunOptions& options);

}  // namespace arflow
