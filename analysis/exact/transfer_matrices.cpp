#include "analysis/exact/transfer_matrices.h"

#include <algorithm>

#include "toolkit/fft.h"
#include "toolkit/parallel_for.h"

namespace arflow {

namespace {

// Below this many transformed values in all, the transforms stay on the
// calling thread: starting a thread would cost more than it saves.
constexpr int64_t kThreadedTransformLength = int64_t{1} << 15;

}  // namespace

void AutoCo2FFT(int32_t NV, int32_t NFreqs, int32_t P, const TMatMat& ACFunc, TMatMat& CCrssJ2IRe,
                TMatMat& CCrssJ2IIm) {
  Create3(NFreqs, NV, NV, CCrssJ2IRe);
  Create3(NFreqs, NV, NV, CCrssJ2IIm);
  // The pairs are shared among the threads in runs of consecutive pairs,
  // each run with scratch vectors of its own; every pair writes only its own
  // element of each matrix.
  const int32_t pairs = NV * NV;
  const int32_t runs =
      static_cast<int64_t>(pairs) * NFreqs < kThreadedTransformLength ? 1 : std::min(pairs, ThreadLimit());
  ParallelFor(runs, [&](int32_t run) {
    Vector VR, VI;
    Create1(NFreqs, VR);
    Create1(NFreqs, VI);
    for (int32_t pair = pairs * run / runs; pair < pairs * (run + 1) / runs; ++pair) {
      const int32_t I = pair / NV + 1;
      const int32_t J = pair % NV + 1;
      FillChar1(VR, 0.0);
      if (I == J) VR[1] = 1.0;
      for (int32_t K = 2; K <= P + 1; ++K) VR[K] = -ACFunc[K][I][J];
      FillChar1(VI, 0.0);
      FFT(VR, VI);
      for (int32_t T = 2; T <= NFreqs; ++T) {
        CCrssJ2IRe[T][I][J] = VR[T];
        CCrssJ2IIm[T][I][J] = VI[T];
      }
    }
    Destroy1(VR);
    Destroy1(VI);
  });
  // Frequency zero is left out of both measures, so its matrices are 0, not Abar(0).
  FillChar1(CCrssJ2IRe[1], 0.0);
  FillChar1(CCrssJ2IIm[1], 0.0);
}

}  // namespace arflow
