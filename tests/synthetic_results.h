#pragma once

// Results made in memory for the drawing tests, and the pixels they leave.

#include <QColor>
#include <QImage>
#include <QRect>

#include <cmath>
#include <initializer_list>
#include <numbers>
#include <utility>

#include "analysis/results/result_set.h"

namespace arflow {

// NV series, `lines` frequencies; each (from, to) of `links` has a bump of
// height 0.8 at a quarter of the sampling rate, every other pair 0.01; series
// i has the power of an AR(1) with coefficient 0.2 i.
inline ResultSet SyntheticResults(int32_t nv, int32_t lines, std::initializer_list<std::pair<int32_t, int32_t>> links) {
  ConnectivityTable table{nv, lines, std::vector<real>(static_cast<std::size_t>(nv) * nv * lines, 0.0)};
  for (int32_t from = 1; from <= nv; ++from) {
    for (int32_t to = 1; to <= nv; ++to) {
      if (from == to) continue;
      bool linked = false;
      for (const auto& link : links) linked = linked || (link.first == from && link.second == to);
      real* spectrum = table.values.data() + (static_cast<std::size_t>(from - 1) * nv + (to - 1)) * lines;
      for (int32_t T = 1; T <= lines; ++T) {
        const real f = FrequencyOfIndex(T, lines);
        spectrum[T - 1] = linked ? 0.8 * std::exp(-std::pow((f - 0.25) / 0.05, 2)) : 0.01;
      }
    }
  }
  PowerSpectra power{nv, lines, std::vector<real>(static_cast<std::size_t>(nv) * lines)};
  for (int32_t i = 1; i <= nv; ++i) {
    const real a = 0.2 * i;
    for (int32_t T = 1; T <= lines; ++T) {
      const real w = 2 * std::numbers::pi * FrequencyOfIndex(T, lines);
      power.values[static_cast<std::size_t>(i - 1) * lines + (T - 1)] = 1 / (1 - 2 * a * std::cos(w) + a * a);
    }
  }
  ResultSet results;
  results.stem = "/data/synthetic";
  results.icoh = table;
  results.gpdc = std::move(table);
  results.power = std::move(power);
  return results;
}

// How high the curve of `color` reaches in `area`: 0 at the bottom row, 1 at
// the top; -1 when the area holds no pixel of that colour.
inline double CurveHeight(const QImage& image, const QRect& area, const QColor& color) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.pixelColor(x, y) == color) return static_cast<double>(area.bottom() - y) / (area.height() - 1);
  return -1;
}

}  // namespace arflow
