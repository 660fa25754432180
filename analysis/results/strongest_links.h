#pragma once

// The ordered pairs of a connectivity table ranked by the peak of their spectrum.

#include <cstdint>
#include <vector>

#include "analysis/results/connectivity_table_reader.h"

namespace arflow {

struct Link {
  int32_t from = 0;
  int32_t to = 0;
  real peak = 0;          // the largest value of the pair's spectrum
  int32_t peakIndex = 0;  // the frequency index T where it first occurs
};

// Every ordered pair of distinct series, strongest peak first; equal peaks in
// the table's column order. A spectrum without a finite value (or a table
// without lines) has a NaN peak at index 0 and goes last.
std::vector<Link> StrongestLinks(const ConnectivityTable& table);

}  // namespace arflow
