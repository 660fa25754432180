#include "app/viewer/curve_columns.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace arflow {

int32_t ColumnOfSample(int64_t t, int64_t n, int32_t columns) {
  if (n <= 1) return (columns - 1) / 2;
  return static_cast<int32_t>((2 * t * (columns - 1) + (n - 1)) / (2 * (n - 1)));
}

int64_t SampleAtColumn(int32_t column, int64_t n, int32_t columns) {
  if (n <= 1 || columns <= 1) return 0;
  const int64_t t = (2 * static_cast<int64_t>(column) * (n - 1) + (columns - 1)) / (2 * (columns - 1));
  return t < 0 ? 0 : t >= n ? n - 1 : t;
}

std::vector<CurveVertex> CurveColumns(std::span<const real> values, int32_t columns) {
  std::vector<CurveVertex> vertices;
  const auto n = static_cast<int64_t>(values.size());
  if (columns <= 0 || n == 0) return vertices;
  vertices.reserve(static_cast<std::size_t>(std::min<int64_t>(n, 2 * static_cast<int64_t>(columns))));

  // Walk the columns, each taking the samples up to the first of the next
  // one: one division per column rather than per sample.
  int64_t t = 0;
  for (int32_t c = 0; c < columns && t < n; ++c) {
    // ColumnOfSample(t) > c exactly when 2 t (columns-1) >= (2c+1)(n-1).
    const int64_t end =
        n <= 1 || columns <= 1
            ? n
            : std::min<int64_t>(n, ((2 * static_cast<int64_t>(c) + 1) * (n - 1) + 2 * (columns - 1) - 1) /
                                       (2 * static_cast<int64_t>(columns - 1)));
    // The extremes first, in the form the compiler turns into minsd and maxsd
    // (a NaN compares false and drops out), then which of the two comes
    // first. Infinities are rare enough to take the slow way.
    real lowest = std::numeric_limits<real>::infinity();
    real highest = -lowest;
    for (int64_t k = t; k < end; ++k) {
      const real v = values[static_cast<std::size_t>(k)];
      lowest = v < lowest ? v : lowest;
      highest = v > highest ? v : highest;
    }
    if (std::isinf(lowest) || std::isinf(highest)) {
      lowest = std::numeric_limits<real>::infinity();
      highest = -lowest;
      for (int64_t k = t; k < end; ++k) {
        const real v = values[static_cast<std::size_t>(k)];
        if (!std::isfinite(v)) continue;
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
      }
    }
    int64_t k = t;
    while (k < end && values[static_cast<std::size_t>(k)] != lowest && values[static_cast<std::size_t>(k)] != highest)
      ++k;
    const bool lowFirst = k < end && values[static_cast<std::size_t>(k)] == lowest;
    t = end;
    if (lowest > highest) continue;  // nothing finite in this column
    const int32_t column = n <= 1 ? ColumnOfSample(0, n, columns) : c;
    if (lowest == highest) {
      vertices.push_back({column, lowest});
    } else if (lowFirst) {
      vertices.push_back({column, lowest});
      vertices.push_back({column, highest});
    } else {
      vertices.push_back({column, highest});
      vertices.push_back({column, lowest});
    }
  }
  return vertices;
}

}  // namespace arflow
