#pragma once

// Benjamini-Hochberg (analysis/significance/false_discovery.h) over more
// p-values than memory should hold, as the windows of a long record give:
// the cutoff p_(k) <= k q / m is at most q, so only the p-values at or below
// q need be kept, and their ranks among all m are their ranks among
// themselves.

#include <cstdint>
#include <vector>

#include "analysis/significance/false_discovery.h"

namespace arflow {

class StreamedFalseDiscoveries {
 public:
  explicit StreamedFalseDiscoveries(double level) : level_(level) {}

  // Each p-value once; a NaN (no test at that point) is left out of m.
  void Add(const std::vector<double>& p_values);

  // What BenjaminiHochberg gives for every p-value added, without `kept`.
  FalseDiscoveries Result() const;

 private:
  double level_;
  int64_t tested_ = 0;
  std::vector<double> small_;
};

}  // namespace arflow
