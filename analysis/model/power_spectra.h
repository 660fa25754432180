#pragma once

// The power spectrum of every series of a model, on its route in double:
// the diagonal of S(f) = H(f) Σ H(f)*, with H = Ā⁻¹ and
// Ā(f) = I - Σ_k A_k e^{-i 2π f k}.

#include <cstdint>
#include <span>
#include <vector>

#include "analysis/model/var_model.h"
#include "toolkit/real.h"

namespace arflow {

struct PowerSpectra {
  int32_t NV = 0;
  int32_t n_freqs = 0;       // frequency indices 1 to n_freqs
  std::vector<real> values;  // series-major

  std::span<const real> Spectrum(int32_t series) const {
    return {values.data() + static_cast<std::size_t>(series - 1) * n_freqs, static_cast<std::size_t>(n_freqs)};
  }
};

// S_ii at the n_freqs frequencies of a connectivity table, f = (T-1)/(2 n_freqs)
// cycles per sample for T = 1 to n_freqs, in units of the noise covariance.
// Throws std::domain_error naming the frequency where Ā(f) is singular, and
// FloatingPointFault when the arithmetic overflows.
PowerSpectra PowerSpectraOf(const VarModel& model, int32_t n_freqs);

}  // namespace arflow
