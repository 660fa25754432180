/*
 * Writes the two grid pictures for --plot. It reads the run's tables back from base, puts this
 * run's record in their place, and draws through the library that LoadPlotModule opens. A build
 * without Qt throws instead. CanPlot tells which build this is.
 */
#include "cli/spectra_outputs.h"

#include <stdexcept>

#include "analysis/exact/result_names.h"
#include "analysis/results/result_set.h"
#include "cli/plot_module.h"
#include "plot/picture_names.h"

namespace arflow {

bool CanPlot() { return ARFLOW_CLI_PLOT; }

void WritePictures(const std::string& base, const ModelRecord& record,
                   const std::function<void(const std::string& path)>& written) {
#if ARFLOW_CLI_PLOT
  const std::string icoh = ReplaceExtension(base, kICohPictureSuffix);
  const std::string gpdc = ReplaceExtension(base, kGPDCPictureSuffix);
  // The record beside the tables is not yet this run's: it is written last.
  ResultSet results = LoadResultsOfSample(base);
  // This run's record, with its channels and rate, labels the pictures in place of whatever record
  // was read back.
  results.record = record;
  results.recordMissing.clear();
  LoadPlotModule().write_grid_pictures(results, icoh, gpdc);
  written(icoh);
  written(gpdc);
#else
  (void)base;
  (void)record;
  (void)written;
  throw std::logic_error("this arflow-cli was built without Qt and can't draw");
#endif
}

}  // namespace arflow
