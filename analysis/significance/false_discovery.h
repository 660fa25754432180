#pragma once

// The Benjamini-Hochberg procedure over every pair and frequency of one
// measure: of m p-values, those at or below the largest p_(k) with
// p_(k) <= k q / m are discoveries, and the expected share of false ones
// among them is at most q. The thresholds of the tables are pointwise; this
// is the correction for looking at all points at once.

#include <cstdint>
#include <vector>

namespace arflow {

struct FalseDiscoveries {
  double level = 0;         // q
  int64_t tested = 0;       // m, the p-values that are numbers
  int64_t discoveries = 0;  // the p-values that survive
  double p_cutoff = 0;      // the largest of them; 0 when none does
  std::vector<bool> kept;   // per p-value: survives (false for a NaN)
};

// NaN p-values (no test at that point) are left out of m.
FalseDiscoveries BenjaminiHochberg(const std::vector<double>& p_values, double level);

}  // namespace arflow
