/*
 * Runs the Benjamini-Hochberg step-up: numeric p-values are sorted, and the largest passing rank
 * sets a cutoff for every input.
 */
#include "analysis/significance/false_discovery.h"

#include <algorithm>
#include <cmath>

namespace arflow {

FalseDiscoveries BenjaminiHochberg(const std::vector<double>& p_values, double level) {
  FalseDiscoveries result;
  result.level = level;
  std::vector<double> sorted;
  for (double p : p_values)
    if (!std::isnan(p)) sorted.push_back(p);
  std::sort(sorted.begin(), sorted.end());
  result.tested = static_cast<int64_t>(sorted.size());
  // Counting down, the first passing rank is the largest one. For q = 0.05 with sorted 0.01, 0.02,
  // 0.04, 0.3, ranks 4 and 3 fail (0.04 > 0.0375), and rank 2 gives cutoff 0.02.
  for (std::size_t k = sorted.size(); k >= 1; --k) {
    if (sorted[k - 1] <= static_cast<double>(k) * level / static_cast<double>(sorted.size())) {
      result.p_cutoff = sorted[k - 1];
      result.discoveries = static_cast<int64_t>(k);
      break;
    }
  }
  result.kept.resize(p_values.size());
  for (std::size_t i = 0; i < p_values.size(); ++i)
    result.kept[i] = !std::isnan(p_values[i]) && result.discoveries > 0 && p_values[i] <= result.p_cutoff;
  return result;
}

}  // namespace arflow
