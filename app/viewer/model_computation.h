#pragma once

// The model of a run worked out anew from its samples, for the Model tab:
// the order table, the fit at the order the run used and the checks of that
// fit, through the pipeline (analysis/pipeline/analysis_pipeline.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/results/model_record.h"
#include "analysis/significance/significance.h"
#include "toolkit/containers.h"
#include "toolkit/progress.h"
#include "toolkit/recording.h"

namespace arflow {

// The significance level of the statistics the viewer works out.
inline constexpr double kViewerAlpha = 0.01;

struct ComputedModel {
  ModelRecord record;
  // The asymptotic significance of the fit at kViewerAlpha, on the tables'
  // frequencies, PDC's among it when asked for; none when the fit failed or
  // none was asked for.
  std::optional<Significance> significance;
  // What could not be computed and why, for the user; the other parts stand.
  std::vector<std::string> notes;
};

// The table up to the default largest order, raised to `order` so that its
// place shows on the curves, then the fit at `order` and its record, from
// `samples` (NT x NV), which it takes over, and with `n_freqs` > 0 the fit's
// significance at the n_freqs frequencies of the tables, with `with_pdc`
// PDC's too (through the pipeline, as arflow-cli works it out for a run with
// PDC, whose spectrum then also enters the record). A fault of one part
// leaves a note and the other parts; only what `progress` throws leaves the
// function. `source` is where the samples came from, for the record.
ComputedModel ComputeModel(const std::string& input, Matrix samples, int32_t order, int32_t n_freqs, bool with_pdc,
                           const RunProgress& progress, const SampleSource& source = {});

}  // namespace arflow
