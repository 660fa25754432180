/*
 * Writes the iCoh and gPDC thresholds of a significance run as two text tables in the measures'
 * own table format. ThresholdsOf holds references to the Significance vectors, so that
 * Significance must outlive the result. WriteThresholdTables writes each table, then reports its
 * path if a callback is set.
 */
#include "analysis/results/threshold_tables.h"

#include <memory>

#include "analysis/exact/connectivity_table_writer.h"
#include "analysis/exact/result_names.h"

namespace arflow {

namespace {

void WriteTable(const std::string& path, int32_t NV, int32_t F, const std::vector<double>& threshold) {
  auto tables = std::make_unique<TMatMat>();
  for (int32_t T = 1; T <= F; ++T) {
    Matrix& m = (*tables)[T];
    Create1(NV, NV, m);
    for (int32_t i = 1; i <= NV; ++i)
      for (int32_t j = 1; j <= NV; ++j)
        m[i][j] = T == 1 || i == j ? 0.0 : threshold[(static_cast<std::size_t>(T - 1) * NV + i - 1) * NV + j - 1];
  }
  WriteTxt1x(path, 2 * F, *tables);
  Destroy3(F, *tables);
}

}  // namespace

ThresholdTables ThresholdsOf(const Significance& significance) {
  return {significance.series, significance.frequencies, significance.icoh.threshold, significance.gpdc.threshold};
}

void WriteThresholdTables(const std::string& SaveFN, const ThresholdTables& thresholds,
                          const std::function<void(const std::string& path)>& written) {
  const std::string icoh = ReplaceExtension(SaveFN, kICohThresholdSuffix);
  WriteTable(icoh, thresholds.series, thresholds.frequencies, thresholds.icoh);
  if (written) written(icoh);
  const std::string gpdc = ReplaceExtension(SaveFN, kGPDCThresholdSuffix);
  WriteTable(gpdc, thresholds.series, thresholds.frequencies, thresholds.gpdc);
  if (written) written(gpdc);
}

}  // namespace arflow
