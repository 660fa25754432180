/*
 * Accumulates Benjamini-Hochberg over batches: Add counts every numeric p-value into m but stores
 * only those at or below q, and Result ranks the stored ones against that full count.
 */
#include "analysis/significance/streamed_false_discovery.h"

#include <algorithm>
#include <cmath>

namespace arflow {

void StreamedFalseDiscoveries::Add(const std::vector<double>& p_values) {
  for (double p : p_values) {
    if (std::isnan(p)) continue;
    ++tested_;
    if (p <= level_) small_.push_back(p);
  }
}

FalseDiscoveries StreamedFalseDiscoveries::Result() const {
  FalseDiscoveries found;
  found.level = level_;
  found.tested = tested_;
  std::vector<double> sorted = small_;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t k = sorted.size(); k > 0; --k) {
    // The bound divides by all m in tested_, not by the stored count; with nothing stored the loop
    // never runs.
    if (sorted[k - 1] <= static_cast<double>(k) * level_ / static_cast<double>(tested_)) {
      found.discoveries = static_cast<int64_t>(k);
      found.p_cutoff = sorted[k - 1];
      break;
    }
  }
  return found;
}

}  // namespace arflow
