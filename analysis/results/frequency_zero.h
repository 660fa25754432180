#pragma once

// The tables hold 0 on their line of frequency zero, the format's
// convention; the viewer and the CSV show the model's value there instead
// (analysis/model/measures_at_zero.h).

#include <cstdint>
#include <vector>

#include "analysis/model/measures_at_zero.h"
#include "analysis/results/connectivity_table_reader.h"

namespace arflow {

// Writes the values into line 1 of the tables (either may be null), off the
// diagonal. The tables must have the model's NV series; one without lines
// stays as it is.
void SetFrequencyZero(const MeasuresAtZero& zero, ConnectivityTable* icoh, ConnectivityTable* gpdc);

// Line 1 of the table off the diagonal becomes NaN: no value is known there.
void ClearFrequencyZero(ConnectivityTable& table);

}  // namespace arflow
