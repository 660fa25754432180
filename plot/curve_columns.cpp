/*
 * Maps a spectrum's samples onto pixel columns by integer rounding. The two reducers walk the
 * columns from left to right. Each column takes the contiguous run of samples that ColumnOfSample
 * assigns to it, so the line and the shading agree on where each sample sits. CurveColumns keeps
 * each column's extremes in the order they occur. ColumnSpans keeps the stretch between two
 * curves, and interpolates instead when there are fewer samples than columns.
 */
#include "plot/curve_columns.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace arflow {

// Rounds t (columns-1)/(n-1) to the nearest column, halves upward, by adding half the divisor
// before dividing: t=1, n=3, columns=4 gives (6+2)/4 = 2 for the exact 1.5.
int32_t ColumnOfSample(int64_t t, int64_t n, int32_t columns) {
  if (n <= 1) return (columns - 1) / 2;
  return static_cast<int32_t>((2 * t * (columns - 1) + (n - 1)) / (2 * (n - 1)));
}

// The same rounding the other way, clamped to 0..n-1: column 2 of 4 with n=3 gives (8+3)/6 = 1 for
// the exact 1.33.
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
  // The end is the first sample of a later column, so a column that no sample rounds to gets an
  // empty run: with n=3 and columns=4, columns 0 to 3 end at 1, 1, 2 and 3.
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
    // An infinite extreme may also mean a run of only NaNs; the rescan then finds nothing finite
    // either.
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
    // The first sample equal to either extreme decides the order, so a dip before a peak draws
    // down, then up.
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

std::vector<ColumnSpan> ColumnSpans(std::span<const real> lower, std::span<const real> upper, int32_t columns) {
  std::vector<ColumnSpan> spans;
  const auto n = static_cast<int64_t>(std::min(lower.size(), upper.size()));
  if (columns <= 0 || n == 0) return spans;
  const auto finite = [&](int64_t t) {
    return std::isfinite(lower[static_cast<std::size_t>(t)]) && std::isfinite(upper[static_cast<std::size_t>(t)]);
  };
  if (n == 1) {
    if (finite(0) && upper[0] > lower[0]) spans.push_back({ColumnOfSample(0, n, columns), lower[0], upper[0]});
    return spans;
  }
  // Here n is at least 2, so columns is too and the division is defined; column 3 of 5 with n=3
  // lands at 1.5, halfway between samples 1 and 2.
  if (n <= columns) {
    for (int32_t c = 0; c < columns; ++c) {
      const real position = static_cast<real>(c) * static_cast<real>(n - 1) / (columns - 1);
      const auto t = std::min<int64_t>(static_cast<int64_t>(position), n - 2);
      if (!finite(t) || !finite(t + 1)) continue;
      const real share = position - static_cast<real>(t);
      const auto at = [&](std::span<const real> curve) {
        return curve[static_cast<std::size_t>(t)] +
               share * (curve[static_cast<std::size_t>(t + 1)] - curve[static_cast<std::size_t>(t)]);
      };
      const real a = at(lower);
      const real b = at(upper);
      if (b > a) spans.push_back({c, a, b});
    }
    return spans;
  }
  int64_t t = 0;
  for (int32_t c = 0; c < columns && t < n; ++c) {
    // The samples of column c, as CurveColumns takes them.
    const int64_t end =
        columns == 1 ? n
                     : std::min<int64_t>(n, ((2 * static_cast<int64_t>(c) + 1) * (n - 1) + 2 * (columns - 1) - 1) /
                                                (2 * static_cast<int64_t>(columns - 1)));
    real a = std::numeric_limits<real>::infinity();
    real b = -a;
    for (; t < end; ++t) {
      const auto k = static_cast<std::size_t>(t);
      // Samples where the curves are equal or inverted don't count, and the lowest lower and
      // highest upper may come from different samples.
      if (!finite(t) || !(upper[k] > lower[k])) continue;
      a = std::min(a, lower[k]);
      b = std::max(b, upper[k]);
    }
    if (a < b) spans.push_back({c, a, b});
  }
  return spans;
}

}  // namespace arflow
