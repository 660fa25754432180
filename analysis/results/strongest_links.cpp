#include "analysis/results/strongest_links.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace arflow {

std::vector<Link> StrongestLinks(const ConnectivityTable& table) {
  std::vector<Link> links;
  for (int32_t from = 1; from <= table.NV; ++from) {
    for (int32_t to = 1; to <= table.NV; ++to) {
      if (from == to) continue;
      Link link{from, to, std::numeric_limits<real>::quiet_NaN(), 0};
      const auto spectrum = table.Spectrum(from, to);
      for (int32_t T = 1; T <= table.NumLines; ++T) {
        const real v = spectrum[T - 1];
        if (std::isfinite(v) && (link.peakIndex == 0 || v > link.peak)) {
          link.peak = v;
          link.peakIndex = T;
        }
      }
      links.push_back(link);
    }
  }
  std::stable_sort(links.begin(), links.end(), [](const Link& a, const Link& b) {
    if (a.peakIndex == 0 || b.peakIndex == 0) return b.peakIndex == 0 && a.peakIndex != 0;
    return a.peak > b.peak;
  });
  return links;
}

}  // namespace arflow
