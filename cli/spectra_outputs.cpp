#include "cli/spectra_outputs.h"

#include <stdexcept>

#include "analysis/connectivity_table_reader.h"
#include "analysis/frequency_zero.h"
#include "analysis/model_file_reader.h"
#include "analysis/result_names.h"
#include "analysis/result_set.h"
#include "analysis/spectra_csv.h"

#if ARFLOW_CLI_PLOT
#include "app/viewer/grid_export.h"
#endif

namespace arflow {

bool CanPlot() { return ARFLOW_CLI_PLOT; }

void WriteSpectraOutputs(const CliOptions& options, const std::string& base,
                         const std::function<void(const std::string& path)>& written,
                         const SignificanceColumns* significance) {
  const auto report = [&written](const std::string& path) {
    if (written) written(path);
  };
  if (options.csv) {
    // The tables, with the model's values at frequency zero where they hold
    // 0; the model's power spectra aren't part of the CSV.
    const std::string path = ReplaceExtension(base, kSpectraCsvSuffix);
    ConnectivityTable icoh = ReadConnectivityTable(ReplaceExtension(base, kICohTableSuffix));
    ConnectivityTable gpdc = ReadConnectivityTable(ReplaceExtension(base, kGPDCTableSuffix));
    const MvarModel model = ReadModelFile(ReplaceExtension(base, kModelFileSuffix));
    SetFrequencyZero(ModelMeasuresAtZero(model.NV, model.P, *model.ACFunc), &icoh, &gpdc);
    WriteSpectraCsv(path, icoh, gpdc, significance);
    report(path);
  }
  if (options.plot) {
#if ARFLOW_CLI_PLOT
    const std::string icoh = ReplaceExtension(base, kICohPictureSuffix);
    const std::string gpdc = ReplaceExtension(base, kGPDCPictureSuffix);
    WriteGridPictures(LoadResultsOfSample(base), icoh, gpdc);
    report(icoh);
    report(gpdc);
#else
    throw std::logic_error("this arflow-cli was built without Qt and can't draw");
#endif
  }
}

}  // namespace arflow
