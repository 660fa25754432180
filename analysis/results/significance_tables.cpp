/*
 * Rearranges one measure's significance statistics into connectivity tables, one spectrum per
 * ordered pair, and reads a threshold table back from a file. PairMajor copies each statistic from
 * the Significance layout into pair-major order. ReadThresholdTable sets frequency zero of every
 * pair to NaN, so AboveThreshold, which needs a finite threshold, answers false there.
 */
#include "analysis/results/significance_tables.h"

#include <cmath>
#include <limits>

namespace arflow {

namespace {

ConnectivityTable PairMajor(const Significance& significance, const std::vector<double>& statistic) {
  const int32_t nv = significance.series;
  const int32_t lines = significance.frequencies;
  ConnectivityTable table{nv, lines, std::vector<real>(static_cast<std::size_t>(nv) * nv * lines)};
  for (int32_t from = 1; from <= nv; ++from)
    for (int32_t to = 1; to <= nv; ++to)
      for (int32_t t = 0; t < lines; ++t)
        table.values[(static_cast<std::size_t>(from - 1) * nv + (to - 1)) * lines + t] =
            statistic[significance.Index(t, to - 1, from - 1)];
  return table;
}

}  // namespace

SignificanceTables SignificanceTablesOf(const Significance& significance, const MeasureStatistics& statistics) {
  return {PairMajor(significance, statistics.threshold), PairMajor(significance, statistics.p_value),
          PairMajor(significance, statistics.low), PairMajor(significance, statistics.high)};
}

SignificanceTables ReadThresholdTable(const std::string& path) {
  SignificanceTables tables{ReadConnectivityTable(path), {}, {}, {}};
  ConnectivityTable& table = tables.threshold;
  if (table.NumLines > 0)
    for (std::size_t pair = 0; pair < static_cast<std::size_t>(table.NV) * table.NV; ++pair)
      table.values[pair * table.NumLines] = std::numeric_limits<real>::quiet_NaN();
  return tables;
}

bool AboveThreshold(const SignificanceTables& tables, int32_t T, int32_t from, int32_t to, real value) {
  const real threshold = tables.threshold.Value(T, from, to);
  return std::isfinite(threshold) && value > threshold;
}

}  // namespace arflow
