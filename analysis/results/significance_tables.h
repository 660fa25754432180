#pragma once

// The significance of one measure in the layout of its table, pair by pair,
// for the viewer: the null threshold always, the p-values and the interval
// only when the statistics were worked out in memory (the files hold the
// thresholds alone).

#include <cstdint>
#include <optional>
#include <string>

#include "analysis/results/connectivity_table_reader.h"
#include "analysis/significance/significance.h"

namespace arflow {

struct SignificanceTables {
  ConnectivityTable threshold;  // NaN where it isn't known, at frequency zero of a file
  std::optional<ConnectivityTable> pValue;
  std::optional<ConnectivityTable> low;
  std::optional<ConnectivityTable> high;
};

// The statistics of one measure of `significance` rearranged; frequency index
// T = t + 1.
SignificanceTables SignificanceTablesOf(const Significance& significance, const MeasureStatistics& statistics);

// The threshold table at `path`, with frequency zero set to NaN: the file
// holds 0 there by the tables' convention, which is no threshold. Throws
// ResultFileError as ReadConnectivityTable does.
SignificanceTables ReadThresholdTable(const std::string& path);

// Whether `value` at frequency index T of the pair lies above its threshold;
// false where the threshold isn't known.
bool AboveThreshold(const SignificanceTables& tables, int32_t T, int32_t from, int32_t to, real value);

}  // namespace arflow
