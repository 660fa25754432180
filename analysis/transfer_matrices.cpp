/*
 * Builds the real and imaginary parts of the transfer matrix at NFreqs frequencies with one FFT
 * per entry (I, J). The sequence transformed is 1 at lag 0 on the diagonal, minus the AR
 * coefficient of each lag.
 */
#include "analysis/transfer_matrices.h"

#include "toolkit/fft.h"

namespace arflow {

void AutoCo2FFT(int32_t NV, int32_t NFreqs, int32_t P, const TMatMat& ACFunc, TMatMat& CCrssJ2IRe,
                TMatMat& CCrssJ2IIm) {
  for (int32_t T = 1; T <= NFreqs; ++T) {
    Create1(NV, NV, CCrssJ2IRe[T]);
    Create1(NV, NV, CCrssJ2IIm[T]);
  }
  Vector VR, VI;
  Create1(NFreqs, VR);
  Create1(NFreqs, VI);
  for (int32_t I = 1; I <= NV; ++I) {
    for (int32_t J = 1; J <= NV; ++J) {
      FillChar1(VR, 0.0);
      if (I == J) VR[1] = 1.0;
      // ACFunc index K = 2..P+1 holds lags 1..P, and VR[1] is lag 0.
      for (int32_t K = 2; K <= P + 1; ++K) VR[K] = -ACFunc[K][I][J];
      FillChar1(VI, 0.0);
      FFT(VR, VI);
      for (int32_t T = 2; T <= NFreqs; ++T) {
        CCrssJ2IRe[T][I][J] = VR[T];
        CCrssJ2IIm[T][I][J] = VI[T];
      }
    }
  }
  // Frequency zero is left out of both measures, so its matrices are 0, not Abar(0).
  FillChar1(CCrssJ2IRe[1], 0.0);
  FillChar1(CCrssJ2IIm[1], 0.0);
  Destroy1(VR);
  Destroy1(VI);
}

}  // namespace arflow
