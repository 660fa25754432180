#pragma once

// --window and --step of arflow-cli: connectivity over time, a model at every
// position of a sliding window (analysis/pipeline/window_analysis.h), for
// one prepared file.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "cli/command_line.h"
#include "analysis/exact/trials.h"
#include "cli/progress_bar.h"
#include "prepare/run_preparation.h"
#include "toolkit/recording.h"
#include "toolkit/sample_stream.h"

namespace arflow {

// The usage error of options that don't go with windows, or none.
std::optional<std::string> WindowOptionsRefusal(const CliOptions& options);

// Analyses the prepared file over time, writing its files under `base` and
// their paths to `out`, each warning to `warn`. Over `trials` (demeaned as
// --demean says), windows time-locked to their events, each trial's first
// sample `trial_start` samples from its event. Throws what
// RunWindowAnalysis throws, and std::invalid_argument for a --window or
// --step that is no time. With `stream`, the samples are read through it
// (fields.X is empty).
void RunWindows(const CliOptions& options, const std::string& file, RunFields& fields, const SampleSource& source,
                const std::string& base, std::ostream& out, const std::function<void(const std::string&)>& warn,
                ProgressBar& progress, Trials trials = {}, int64_t trial_start = 0,
                std::unique_ptr<SampleStream> stream = nullptr);

}  // namespace arflow
