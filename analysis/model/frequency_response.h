#pragma once

// The frequency response of a model on its route in double, once for every
// measure built on it: Ā(f) from TransferFunction and H(f) = Ā(f)⁻¹ at the
// n_freqs frequencies f = t / (2 n_freqs), t = 0..n_freqs-1.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/model/var_model.h"

namespace arflow {

struct FrequencyResponse {
  int32_t series = 0;  // NV
  int32_t n_freqs = 0;
  // Element (t * NV + i) * NV + j, as TransferFunction lays it out.
  std::vector<std::complex<double>> abar;
  std::vector<std::complex<double>> h;

  std::size_t Index(int32_t t, int32_t i, int32_t j) const {
    return (static_cast<std::size_t>(t) * series + static_cast<std::size_t>(i)) * series + static_cast<std::size_t>(j);
  }
};

// Throws std::domain_error naming the frequency where Ā(f) is singular (a
// pivot of exactly zero), where H and everything built on it is unbounded,
// and FloatingPointFault when the inversion overflows.
FrequencyResponse FrequencyResponseOf(const VarModel& model, int32_t n_freqs);

}  // namespace arflow
