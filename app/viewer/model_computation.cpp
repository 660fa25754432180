/*
 * Builds one pipeline request from the arguments, runs it through RunAnalysis and keeps only the
 * record, the asymptotic significance and the notes of its result.
 */
#include "app/viewer/model_computation.h"

#include <utility>

#include "analysis/pipeline/analysis_pipeline.h"

namespace arflow {

ComputedModel ComputeModel(const std::string& input, Matrix samples, int32_t order, int32_t n_freqs, bool with_pdc,
                           const RunProgress& progress, const SampleSource& source) {
  AnalysisRequest request;
  request.input = input;
  request.samples = std::move(samples);
  request.source = source;
  request.order.order = order;
  // The order is given, yet the table is still asked for so that the criteria chart has curves.
  request.order.table_for_given_order = true;
  request.n_freqs = n_freqs;
  // With n_freqs zero there is neither significance nor PDC: only the table, the fit and its
  // checks.
  if (n_freqs > 0) request.significance = SignificanceRequest{SignificanceMethod::kAsymptotic, kViewerAlpha};
  // The pipeline works out PDC's significance for a run that measures PDC.
  if (n_freqs > 0 && with_pdc) request.measures = {ModelMeasure::kPdc};
  request.observer.progress = progress;
  request.notes_for_failures = true;
  AnalysisResult result = RunAnalysis(std::move(request));
  return {std::move(result.record), std::move(result.asymptotic), std::move(result.notes)};
}

}  // namespace arflow
