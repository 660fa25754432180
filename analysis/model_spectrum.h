#pragma once

// The power spectrum of every series of a fitted MVAR model: the diagonal of
// S(f) = H(f) Σ H(f)*, with H = Ā⁻¹ and Ā(f) = I - Σ_k A_k e^{-i 2π f k}.

#include <cstdint>
#include <span>
#include <vector>

#include "toolkit/containers.h"

namespace arflow {

struct PowerSpectra {
  int32_t NV = 0;
  int32_t NumLines = 0;      // frequency indices 1 to NumLines
  std::vector<real> values;  // series-major

  std::span<const real> Spectrum(int32_t series) const {
    return {values.data() + static_cast<std::size_t>(series - 1) * NumLines, static_cast<std::size_t>(NumLines)};
  }
};

// S_ii at the frequencies of a connectivity table of `numLines` lines,
// f = (T-1)/(2 numLines) cycles per sample for T = 1 to numLines, in units of
// the noise covariance. ACFunc[1] is Σ and ACFunc[k+1] is A_k, k = 1..P, each
// NV x NV. Throws std::domain_error naming the frequency where Ā(f) is
// singular, and FloatingPointFault when the arithmetic overflows.
PowerSpectra ModelPowerSpectra(int32_t NV, int32_t P, const TMatMat& ACFunc, int32_t numLines);

}  // namespace arflow
