/*
 * Writes the iCoh and gPDC significance thresholds as two connectivity tables beside the save
 * file, each holding one NV x NV matrix per frequency in the format WriteTxt1x writes.
 */
#include "analysis/threshold_tables.h"

#include <memory>

#include "analysis/connectivity_table_writer.h"
#include "analysis/result_names.h"

namespace arflow {

namespace {

void WriteTable(const std::string& path, const Significance& significance, const MeasureStatistics& measure) {
  const int32_t NV = significance.series;
  const int32_t F = significance.frequencies;
  auto tables = std::make_unique<TMatMat>();
  for (int32_t T = 1; T <= F; ++T) {
    Matrix& m = (*tables)[T];
    Create1(NV, NV, m);
    // Frequency zero (T = 1) and the diagonal are written as 0; every other entry takes the
    // threshold at the 0-based index (T-1, i-1, j-1).
    for (int32_t i = 1; i <= NV; ++i)
      for (int32_t j = 1; j <= NV; ++j)
        m[i][j] = T == 1 || i == j ? 0.0 : measure.threshold[significance.Index(T - 1, i - 1, j - 1)];
  }
  WriteTxt1x(path, 2 * F, *tables);
  Destroy3(F, *tables);
}

}  // namespace

void WriteThresholdTables(const std::string& SaveFN, const Significance& significance,
                          const std::function<void(const std::string& path)>& written) {
  // The callback runs after each file, so if the gPDC table throws, the iCoh table has already
  // been reported.
  const std::string icoh = ReplaceExtension(SaveFN, kICohThresholdSuffix);
  WriteTable(icoh, significance, significance.icoh);
  if (written) written(icoh);
  const std::string gpdc = ReplaceExtension(SaveFN, kGPDCThresholdSuffix);
  WriteTable(gpdc, significance, significance.gpdc);
  if (written) written(gpdc);
}

}  // namespace arflow
