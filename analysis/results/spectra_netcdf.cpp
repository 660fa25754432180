/*
 * Exports the iCoh and gPDC tables of a model run, and each further spectral measure named in the
 * run's record, as netCDF connectivity files. WriteSpectraNetcdf reads the tables back from disk
 * and fills frequency zero of iCoh and gPDC from the model file. It then builds one layout of node
 * names and frequencies shared by every file. WriteTable reorders each table into frequency-major
 * order and writes it in one call, and each path goes to `written` once its file is closed.
 */
#include "analysis/results/spectra_netcdf.h"

#include "analysis/exact/result_names.h"
#include "analysis/results/connectivity_netcdf.h"
#include "analysis/results/connectivity_table_reader.h"
#include "analysis/results/frequency_zero.h"
#include "analysis/results/measure_tables.h"
#include "analysis/results/model_file_reader.h"

namespace arflow {

namespace {

void WriteTable(const std::string& path, const ConnectivityTable& table, ConnectivityLayout layout,
                const char* method) {
  const int32_t NV = table.NV;
  const int32_t F = table.NumLines;
  layout.method = method;
  std::vector<double> values(static_cast<std::size_t>(F) * NV * NV);
  for (int32_t f = 0; f < F; ++f)
    for (int32_t i = 0; i < NV; ++i)
      for (int32_t j = 0; j < NV; ++j)
        values[(static_cast<std::size_t>(f) * NV + i) * NV + j] = table.Value(f + 1, j + 1, i + 1);
  ConnectivityNetcdf file(path, layout);
  file.Write(0, values);
  file.Close();
}

}  // namespace

void WriteSpectraNetcdf(const std::string& base, const ModelRecord& record,
                        const std::function<void(const std::string& path)>& written) {
  ConnectivityTable icoh = ReadConnectivityTable(ReplaceExtension(base, kICohTableSuffix));
  ConnectivityTable gpdc = ReadConnectivityTable(ReplaceExtension(base, kGPDCTableSuffix));
  SetFrequencyZero(ModelMeasuresAtZero(ReadModelFile(ReplaceExtension(base, kModelFileSuffix))), &icoh,
                   &gpdc);
  ConnectivityLayout layout;
  const int32_t NV = icoh.NV;
  // Channel names are used only when there is one per series; otherwise the nodes are named "1" to
  // NV.
  if (static_cast<int32_t>(record.source.channels.size()) == NV) {
    layout.node_names = record.source.channels;
  } else {
    for (int32_t j = 1; j <= NV; ++j) layout.node_names.push_back(std::to_string(j));
  }
  for (int32_t T = 1; T <= icoh.NumLines; ++T) {
    const double cycles = FrequencyOfIndex(T, icoh.NumLines);
    // Frequencies are in Hz when the rate is known, else in cycles per sample.
    layout.freqs.push_back(record.source.sampling_rate_hz ? cycles * *record.source.sampling_rate_hz : cycles);
  }
  const std::string icoh_path = ReplaceExtension(base, kICohNetcdfSuffix);
  WriteTable(icoh_path, icoh, layout, "icoh");
  written(icoh_path);
  const std::string gpdc_path = ReplaceExtension(base, kGPDCNetcdfSuffix);
  WriteTable(gpdc_path, gpdc, layout, "gpdc");
  written(gpdc_path);
  for (const MeasureRecord& asked : record.measures) {
    for (const ModelMeasureName& name : ModelMeasureNames()) {
      // Conditional Granger causality is one value per pair, no spectrum.
      if (name.name != asked.name || name.measure == ModelMeasure::kConditionalGranger) continue;
      const std::string method(name.name);
      const ConnectivityTable table = ReadConnectivityTable(ReplaceExtension(base, MeasureTableSuffix(name.measure)));
      const std::string path = ReplaceExtension(base, MeasureNetcdfSuffix(name.measure));
      WriteTable(path, table, layout, method.c_str());
      written(path);
    }
  }
}

}  // namespace arflow
