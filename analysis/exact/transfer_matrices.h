#pragma once

// The transfer matrices Abar(f) = I - A_1 e^{-iw} - ... - A_P e^{-iwP} of the
// fitted model at NFreqs frequencies around the unit circle.

#include <cstdint>

#include "toolkit/containers.h"

namespace arflow {

// Creates CCrssJ2IRe[1..NFreqs] and CCrssJ2IIm[1..NFreqs] as NV x NV and fills
// element T with the real and imaginary parts of Abar at w = 2*pi*(T-1)/NFreqs,
// one FFT of the negated coefficients per ordered pair of series. The
// matrices of frequency zero (T = 1) are set to 0. ACFunc[k+1] is A_k.
// NFreqs is a power of two of at least P+1.
void AutoCo2FFT(int32_t NV, int32_t NFreqs, int32_t P, const TMatMat& ACFunc, TMatMat& CCrssJ2IRe,
                TMatMat& CCrssJ2IIm);

}  // namespace arflow
