/*
 * Overwrites or clears the first line, frequency index 1, of pair-major connectivity tables off
 * the diagonal. The values come from the model's measures at frequency zero, or are NaN when none
 * are known.
 */
#include "analysis/results/frequency_zero.h"

#include <limits>

namespace arflow {

namespace {

constexpr real kUndefined = std::numeric_limits<real>::quiet_NaN();

real& AtZero(ConnectivityTable& table, int32_t from, int32_t to) {
  return table.values[(static_cast<std::size_t>(from - 1) * table.NV + (to - 1)) * table.NumLines];
}

}  // namespace

void SetFrequencyZero(const MeasuresAtZero& zero, ConnectivityTable* icoh, ConnectivityTable* gpdc) {
  // Dropping a table with no lines here keeps AtZero from indexing its empty values.
  if (icoh && icoh->NumLines == 0) icoh = nullptr;
  if (gpdc && gpdc->NumLines == 0) gpdc = nullptr;
  for (int32_t from = 1; from <= zero.NV; ++from) {
    for (int32_t to = 1; to <= zero.NV; ++to) {
      if (from == to) continue;
      if (icoh) AtZero(*icoh, from, to) = zero.ICoh(from, to);
      if (gpdc) AtZero(*gpdc, from, to) = zero.GPDC(from, to);
    }
  }
}

void ClearFrequencyZero(ConnectivityTable& table) {
  // With no lines there is nothing to clear, and AtZero would index an empty vector.
  if (table.NumLines == 0) return;
  for (int32_t from = 1; from <= table.NV; ++from)
    for (int32_t to = 1; to <= table.NV; ++to)
      if (from != to) AtZero(table, from, to) = kUndefined;
}

}  // namespace arflow
