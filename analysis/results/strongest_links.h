#pragma once

// The ordered pairs of a connectivity table ranked by the peak of their
// spectrum above frequency zero, where the values of a model without a
// constant term are largest and say nothing of oscillations.

#include <cstdint>
#include <vector>

#include "analysis/results/connectivity_table_reader.h"
#include "analysis/results/significance_tables.h"

namespace arflow {

struct Link {
  int32_t from = 0;
  int32_t to = 0;
  real peak = 0;          // the largest value of the pair's spectrum above frequency zero
  int32_t peakIndex = 0;  // the frequency index T (2 or more) where it first occurs
  real atZero = 0;        // the value at frequency zero (T = 1), shown apart; NaN without one
};

// Every ordered pair of distinct series, strongest peak first; equal peaks in
// the table's column order. With `significance`, the pairs whose peak lies
// above its threshold come first, each part so ranked. A spectrum without a
// finite value above frequency zero (or a table of one line) has a NaN peak
// at index 0 and goes last.
std::vector<Link> StrongestLinks(const ConnectivityTable& table, const SignificanceTables* significance = nullptr);

}  // namespace arflow
