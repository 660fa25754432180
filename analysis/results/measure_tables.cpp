/*
 * Writes measure and Granger tables in the connectivity-table format. Each line's NV × NV values
 * are copied into the 1-based Matrix entries of a TMatMat, which is handed to WriteTxt1x. Callers
 * supply pointers to the start of each line's values; the Granger writers pass exactly two lines,
 * the strengths or thresholds followed by the p-values.
 */
#include "analysis/results/measure_tables.h"

#include <memory>

#include "analysis/exact/connectivity_table_writer.h"

namespace arflow {

namespace {

// Lines of NV x NV values, each in the layout of one frequency of a measure.
void WriteLines(const std::string& path, int32_t NV, const std::vector<const double*>& lines) {
  auto tables = std::make_unique<TMatMat>();
  const int32_t count = static_cast<int32_t>(lines.size());
  for (int32_t T = 1; T <= count; ++T) {
    Matrix& m = (*tables)[T];
    Create1(NV, NV, m);
    // Row i, column j of matrix T takes value (i-1) NV + (j-1) of line T, so the measures'
    // target-major layout carries over unchanged.
    for (int32_t i = 1; i <= NV; ++i)
      for (int32_t j = 1; j <= NV; ++j) m[i][j] = lines[T - 1][(i - 1) * NV + (j - 1)];
  }
  // Passes 2 count as the frequency count, the same relation FrequencyOfIndex assumes between
  // lines and NFreqs.
  WriteTxt1x(path, 2 * count, *tables);
  Destroy3(count, *tables);
}

}  // namespace

std::string MeasureTableSuffix(ModelMeasure measure) {
  std::string suffix = "-";
  // e.g. a measure whose table name is PDC gives "-PDC.txt".
  suffix += NameOf(measure).table;
  suffix += ".txt";
  return suffix;
}

std::string MeasureThresholdSuffix(ModelMeasure measure) {
  std::string suffix = "-";
  suffix += NameOf(measure).table;
  suffix += "-threshold.txt";
  return suffix;
}

void WriteMeasureTable(const std::string& path, int32_t series, int32_t n_freqs, const std::vector<double>& values) {
  std::vector<const double*> lines;
  // Line t starts at t NV², e.g. with NV 3 lines start at 0, 9 and 18. values must hold n_freqs
  // NV² entries.
  for (int32_t t = 0; t < n_freqs; ++t) lines.push_back(&values[static_cast<std::size_t>(t) * series * series]);
  WriteLines(path, series, lines);
}

void WriteGrangerTable(const std::string& path, const GrangerCausality& granger) {
  WriteLines(path, granger.series, {granger.strength.data(), granger.f_p_value.data()});
}

void WriteGrangerThresholdTable(const std::string& path, int32_t series, const std::vector<double>& threshold,
                                const std::vector<double>& p) {
  // Copies are made so the caller's vectors keep their diagonal; here the diagonal gets threshold
  // 0 and p-value 1.
  std::vector<double> thresholds = threshold, p_values = p;
  for (int32_t i = 0; i < series; ++i) {
    thresholds[static_cast<std::size_t>(i) * series + i] = 0;
    p_values[static_cast<std::size_t>(i) * series + i] = 1;
  }
  WriteLines(path, series, {thresholds.data(), p_values.data()});
}

}  // namespace arflow
