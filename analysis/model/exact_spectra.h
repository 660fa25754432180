#pragma once

// The iCoh and gPDC spectra of a model fitted in memory, by the run's own
// steps, so that every value is the one the run writes to its tables before
// the rounding to eight digits; at frequency zero, where the tables hold 0 by
// their format's convention, the model's value, as the viewer and the CSV
// give it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/model/var_model.h"

namespace arflow {

struct ModelSpectra {
  int32_t series = 0;       // NV
  int32_t frequencies = 0;  // n_freqs: from zero up to one step below Nyquist
  // frequencies x NV x NV, frequency-major: element [f][i][j] is the influence
  // of series j (the source) on series i (the target) at frequency f / (2 n_freqs)
  // cycles per sample, 0-based. The diagonal is 0, as in the tables.
  // Frequency zero holds ModelMeasuresAtZero's values (frequency_zero.h): NaN
  // where the formulas leave a measure undefined.
  std::vector<double> icoh;
  std::vector<double> gpdc;

  std::size_t Index(int32_t f, int32_t i, int32_t j) const {
    return (static_cast<std::size_t>(f) * series + i) * series + j;
  }
};

// The spectra at n_freqs frequencies, a power of two whose FFT length
// 2 n_freqs is at least P+1 and at most the capacity of the frequency store
// (8192). Throws std::invalid_argument for any other count, naming the
// limits, and FloatingPointFault for an arithmetic fault of the measures (a
// zero noise variance).
ModelSpectra SpectraOfModel(const VarModel& model, int32_t n_freqs);

// The most frequencies that SpectraOfModel takes.
int32_t LargestSpectraFrequencies();

}  // namespace arflow
