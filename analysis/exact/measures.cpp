#include "analysis/exact/measures.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "toolkit/floating_point_faults.h"
#include "toolkit/parallel_for.h"

namespace arflow {

namespace {

// |Abar_IJ|^2 / s_II at frequency index T.
long double WeightedSquaredMagnitude(const TMatMat& re, const TMatMat& im, const Matrix& Cov,
                                     int32_t T, int32_t I, int32_t J) {
  const long double r = re[T][I][J];
  const long double i = im[T][I][J];
  return (r * r + i * i) / Cov[I][I];
}

// Below this many ratios the measures stay on the calling thread: starting a
// thread would cost more than it saves.
constexpr int64_t kThreadedRatios = int64_t{1} << 16;

// Calls body(T) for T = 2..NFreqs in increasing order, the frequencies
// shared among the threads in runs of consecutive ones. Each run clears the
// flags of its thread; the fault of the lowest run is the one rethrown, so
// the first fault in the order of the frequencies is the one reported, as
// with one thread.
void ForEachFrequency(int32_t NV, int32_t NFreqs, const std::function<void(int32_t T)>& body) {
  const int32_t count = NFreqs - 1;
  const int32_t runs = static_cast<int64_t>(NV) * NV * count < kThreadedRatios ? 1 : std::min(count, ThreadLimit());
  ParallelFor(runs, [&](int32_t run) {
    ClearFloatingPointFaults();
    for (int32_t T = 2 + count * run / runs; T < 2 + count * (run + 1) / runs; ++T) body(T);
  });
}

}  // namespace

// The flags are tested after every ratio, so that the first fault of a run is
// the one reported: a zero variance is a division by zero, and only the later
// use of its infinity an invalid operation.

void iCoh_0(int32_t NV, int32_t NFreqs, const Matrix& Cov, const TMatMat& CCrssJ2IRe,
            const TMatMat& CCrssJ2IIm, TMatMat& CCrss2) {
  Create3(NFreqs, NV, NV, CCrss2);
  FillChar1(CCrss2[1], 0.0);
  ForEachFrequency(NV, NFreqs, [&](int32_t T) {
    Matrix& out = CCrss2[T];
    for (int32_t I = 1; I <= NV; ++I) out[I][I] = 0.0;
    for (int32_t J = 1; J <= NV; ++J) {
      const long double RJ = WeightedSquaredMagnitude(CCrssJ2IRe, CCrssJ2IIm, Cov, T, J, J);
      RaiseFloatingPointFaults();
      for (int32_t I = 1; I <= NV; ++I) {
        if (I == J) continue;
        const long double RI = WeightedSquaredMagnitude(CCrssJ2IRe, CCrssJ2IIm, Cov, T, I, J);
        out[I][J] = static_cast<real>(RI / (RJ + RI));
        RaiseFloatingPointFaults();
      }
    }
  });
}

void GPDC(int32_t NV, int32_t NFreqs, const Matrix& Cov, const TMatMat& CCrssJ2IRe,
          const TMatMat& CCrssJ2IIm, TMatMat& CCrss2) {
  FillChar1(CCrss2[1], 0.0);
  ForEachFrequency(NV, NFreqs, [&](int32_t T) {
    Matrix& out = CCrss2[T];
    for (int32_t J = 1; J <= NV; ++J) {
      // The column sum adds the unrounded ratios.
      long double R = 0;
      for (int32_t I = 1; I <= NV; ++I) {
        const long double R1 = WeightedSquaredMagnitude(CCrssJ2IRe, CCrssJ2IIm, Cov, T, I, J);
        out[I][J] = static_cast<real>(R1);
        R = R + R1;
        RaiseFloatingPointFaults();
      }
      if (!(R > 0)) R = 1;
      for (int32_t I = 1; I <= NV; ++I) out[I][J] = static_cast<real>(out[I][J] / R);
      RaiseFloatingPointFaults();
    }
  });
  for (int32_t T = 2; T <= NFreqs; ++T)
    for (int32_t I = 1; I <= NV; ++I) CCrss2[T][I][I] = 0.0;
}

}  // namespace arflow
