/*
 * Computes a model's iCoh and gPDC spectra through the 1-based transfer-matrix routines. The model
 * becomes autocovariance functions in one store, and an FFT of length NFreqs = 2·n_freqs fills
 * real and imaginary stores. Each measure is written into a shared measure store, and the first
 * half is copied into a flat array. Frequency zero is then overwritten with ModelMeasuresAtZero's
 * values.
 */
#include "analysis/model/exact_spectra.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "analysis/exact/measures.h"
#include "analysis/exact/transfer_matrices.h"
#include "analysis/model/measures_at_zero.h"

namespace arflow {

namespace {

// A power of two has one set bit, so clearing its lowest set bit with n & (n − 1) leaves 0.
bool IsPowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

// The first NFreqs / 2 matrices of a store, frequency-major.
std::vector<double> FirstHalf(const TMatMat& store, int32_t NV, int32_t NFreqs) {
  std::vector<double> values;
  values.reserve(static_cast<std::size_t>(NFreqs / 2) * NV * NV);
  // The stores are 1-based, so store matrix T lands at flat frequency T − 1.
  for (int32_t T = 1; T <= NFreqs / 2; ++T)
    for (int32_t I = 1; I <= NV; ++I)
      for (int32_t J = 1; J <= NV; ++J) values.push_back(store[T][I][J]);
  return values;
}

}  // namespace

// The largest power of two within the store capacity, halved because the FFT length is twice
// n_freqs; a capacity of 8192 yields 4096.
int32_t LargestSpectraFrequencies() {
  int32_t length = 1;
  while (length * 2 <= TMatMat::kCapacity) length *= 2;
  return length / 2;
}

ModelSpectra SpectraOfModel(const VarModel& model, int32_t n_freqs) {
  const int32_t NV = model.series;
  const int32_t P = model.order;
  // Ensures 2·n_freqs ≥ P + 1; e.g. P = 8 gives 5, so the smallest power of two allowed is 8.
  const int32_t fewest = std::max(1, (P + 2) / 2);
  if (!IsPowerOfTwo(n_freqs) || n_freqs < fewest || n_freqs > LargestSpectraFrequencies()) {
    throw std::invalid_argument("the number of frequencies must be a power of two from half the AR order + 1 (" +
                                std::to_string(fewest) + ") to " + std::to_string(LargestSpectraFrequencies()) +
                                ", not " + std::to_string(n_freqs));
  }
  const int32_t NFreqs = 2 * n_freqs;
  // The stores are large arrays of matrix headers: on the heap, and freed
  // with everything in them however this ends.
  auto ACFunc = std::make_unique<TMatMat>();
  auto re = std::make_unique<TMatMat>();
  auto im = std::make_unique<TMatMat>();
  auto measure = std::make_unique<TMatMat>();
  ModelToFunctions(model, *ACFunc);
  AutoCo2FFT(NV, NFreqs, P, *ACFunc, *re, *im);

  ModelSpectra spectra;
  spectra.series = NV;
  spectra.frequencies = NFreqs / 2;
  iCoh_0(NV, NFreqs, (*ACFunc)[1], *re, *im, *measure);
  spectra.icoh = FirstHalf(*measure, NV, NFreqs);
  // GPDC reuses the measure store, so the iCoh values must be copied out first.
  GPDC(NV, NFreqs, (*ACFunc)[1], *re, *im, *measure);
  spectra.gpdc = FirstHalf(*measure, NV, NFreqs);

  const MeasuresAtZero zero = ModelMeasuresAtZero(model);
  for (int32_t i = 0; i < NV; ++i) {
    for (int32_t j = 0; j < NV; ++j) {
      // ModelMeasuresAtZero's accessors are 1-based and are called with j first, then i.
      spectra.icoh[spectra.Index(0, i, j)] = zero.ICoh(j + 1, i + 1);
      spectra.gpdc[spectra.Index(0, i, j)] = zero.GPDC(j + 1, i + 1);
    }
  }
  return spectra;
}

}  // namespace arflow
