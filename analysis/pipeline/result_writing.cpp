/*
 * Writes a model's three result files: ModelToFunctions fills a TMatMat, which WriteResultFiles
 * reads with FFT length 2 n_freqs before Destroy3 is given order + 1.
 */
#include "analysis/pipeline/result_writing.h"

#include <memory>

#include "analysis/exact/analysis_run.h"

namespace arflow {

void WriteResults(const std::string& SaveFN, const VarModel& model, int32_t n_freqs, const RunObserver& observer) {
  auto ACFunc = std::make_unique<TMatMat>();
  ModelToFunctions(model, *ACFunc);
  WriteResultFiles(SaveFN, model.series, model.order, 2 * n_freqs, *ACFunc, observer);
  Destroy3(model.order + 1, *ACFunc);
}

}  // namespace arflow
