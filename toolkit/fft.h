#pragma once

#include "toolkit/containers.h"

namespace arflow {

// In-place radix-2 discrete Fourier transform of XRe + i*XIm, of length
// N = XRe.N, a power of two (1 included; not tested). With element k+1 holding
// frequency index k, afterwards
//   X[k+1] = sum over n = 0..N-1 of X[n+1] * exp(-2*pi*i*n*k/N),
// unscaled. XIm.N is not consulted; XIm holds at least N elements.
void FFT(Vector& XRe, Vector& XIm);

}  // namespace arflow
