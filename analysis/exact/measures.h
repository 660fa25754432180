#pragma once

// The two directed-connectivity measures, from the transfer matrices Abar and
// the diagonal of the noise covariance. Element [I][J] of CCrss2[T] is the
// influence of series J (the source) on series I (the target) at frequency
// index T; the diagonal and the whole of frequency zero (T = 1) are 0.
// With |Abar_IJ|^2 the squared magnitude and s_II = Cov[I][I]:
//   iCoh[I][J] = RI / (RJ + RI),  RI = |Abar_IJ|^2 / s_II,  RJ = |Abar_JJ|^2 / s_JJ
//   gPDC[I][J] = (|Abar_IJ|^2 / s_II) / sum over K of (|Abar_KJ|^2 / s_KK)
// Every ratio is formed in long double and rounded once, when stored. A zero
// noise variance raises "Division by zero"; a pair with RJ + RI = 0 raises
// "Invalid floating point operation" in iCoh.

#include <cstdint>

#include "toolkit/containers.h"

namespace arflow {

// Creates CCrss2[1..NFreqs] as NV x NV and fills them with iCoh.
void iCoh_0(int32_t NV, int32_t NFreqs, const Matrix& Cov, const TMatMat& CCrssJ2IRe,
            const TMatMat& CCrssJ2IIm, TMatMat& CCrss2);

// Overwrites CCrss2[1..NFreqs], already created by iCoh_0, with squared gPDC.
// A column whose sum is not positive is divided by 1.
void GPDC(int32_t NV, int32_t NFreqs, const Matrix& Cov, const TMatMat& CCrssJ2IRe,
          const TMatMat& CCrssJ2IIm, TMatMat& CCrss2);

}  // namespace arflow
