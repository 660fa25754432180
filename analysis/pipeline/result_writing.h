#pragma once

// The three result files of a model in memory.

#include <cstdint>
#include <string>

#include "analysis/exact/run_observer.h"
#include "analysis/model/var_model.h"

namespace arflow {

// The three files of iCoh_Do1 from a model fitted in memory: for the samples
// and the order that iCoh_Do1 is given, the same bytes. The tables cover
// n_freqs frequencies (the FFT length 2 n_freqs). Only `written` and `step`
// of the observer are called. An order beyond the FFT length does nothing;
// throws as iCoh_Do1 does once it has its fit.
void WriteResults(const std::string& SaveFN, const VarModel& model, int32_t n_freqs,
                  const RunObserver& observer = {});

}  // namespace arflow
