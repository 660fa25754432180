/*
 * Ranks every ordered pair of distinct series of a table by the peak of its spectrum above
 * frequency zero. When a threshold table is given, pairs whose peak exceeds their threshold come
 * first.
 */
#include "analysis/results/strongest_links.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace arflow {

std::vector<Link> StrongestLinks(const ConnectivityTable& table, const SignificanceTables* significance) {
  constexpr real kNone = std::numeric_limits<real>::quiet_NaN();
  std::vector<Link> links;
  for (int32_t from = 1; from <= table.NV; ++from) {
    for (int32_t to = 1; to <= table.NV; ++to) {
      if (from == to) continue;
      const auto spectrum = table.Spectrum(from, to);
      Link link{from, to, kNone, 0, table.NumLines >= 1 ? spectrum[0] : kNone};
      for (int32_t T = 2; T <= table.NumLines; ++T) {
        const real v = spectrum[T - 1];
        // Only finite values count. peakIndex 0 means no peak yet, so the first finite value is
        // always taken, and a later one replaces it only when strictly larger, which keeps the
        // first index of a tie.
        if (std::isfinite(v) && (link.peakIndex == 0 || v > link.peak)) {
          link.peak = v;
          link.peakIndex = T;
        }
      }
      links.push_back(link);
    }
  }
  const auto above = [significance](const Link& link) {
    return significance && link.peakIndex > 0 &&
           AboveThreshold(*significance, link.peakIndex, link.from, link.to, link.peak);
  };
  std::stable_sort(links.begin(), links.end(), [&above](const Link& a, const Link& b) {
    // Pairs without a peak sort after all others and compare equal among themselves, so
    // stable_sort keeps their table order.
    if (a.peakIndex == 0 || b.peakIndex == 0) return b.peakIndex == 0 && a.peakIndex != 0;
    if (above(a) != above(b)) return above(a);
    return a.peak > b.peak;
  });
  return links;
}

}  // namespace arflow
