/*
 * Computes an in-place radix-2 FFT over the 1-based elements 1..N. BitReverse first puts the
 * elements into bit-reversed order, then log2 N butterfly stages combine them. Products are formed
 * in long double and stored back as real. The fault flags are cleared on entry and tested on exit,
 * so an overflow or invalid operation in any stage throws FloatingPointFault.
 */
#include "toolkit/fft.h"

#include <cmath>
#include <numbers>

#include "toolkit/floating_point_faults.h"

namespace arflow {

namespace {
constexpr long double Ln2I = 1.4426950408889634074L;  // 1 / ln 2

// J follows the bit-reversed counterpart of I; swapping only while I < J moves each pair once. For
// N = 8, I = 2 (zero-based 1, 001) trades with J = 5 (zero-based 4, 100).
void BitReverse(int32_t N, Vector& XRe, Vector& XIm) {
  const int32_t NV2 = N / 2;
  int32_t J = 1;
  for (int32_t I = 1; I <= N - 1; ++I) {
    if (I < J) {
      const long double TR = XRe[J];
      const long double TI = XIm[J];
      XRe[J] = XRe[I];
      XIm[J] = XIm[I];
      XRe[I] = static_cast<real>(TR);
      XIm[I] = static_cast<real>(TI);
    }
    int32_t K = NV2;
    while (K < J) {
      J -= K;
      K /= 2;
    }
    J += K;
  }
}
}  // namespace

void FFT(Vector& XRe, Vector& XIm) {
  ClearFloatingPointFaults();
  const int32_t N = XRe.N;
  BitReverse(N, XRe, XIm);

  // M = log2 N, rounded so that a logarithm falling just short of an integer still counts; N =
  // 1024 gives 10, and N = 1 gives 0 stages.
  const auto M = static_cast<int32_t>(std::lround(std::log(static_cast<long double>(N)) * Ln2I));
  int32_t LE = 1;
  for (int32_t L = 1; L <= M; ++L) {
    LE *= 2;
    const int32_t LE1 = LE / 2;
    long double UR = 1;
    long double UI = 0;
    // W is evaluated once per stage; each twiddle factor is reached from the
    // previous one by a multiplication in long double.
    const long double ANG = std::numbers::pi_v<long double> / LE1;
    const long double WR = std::cos(ANG);
    const long double WI = -std::sin(ANG);
    for (int32_t J = 1; J <= LE1; ++J) {
      // The butterflies of one stage that share the twiddle U = W^(J-1) lie LE apart.
      for (int32_t I = J; I <= N; I += LE) {
        const int32_t IP = I + LE1;
        const long double TR = XRe[IP] * UR - XIm[IP] * UI;
        const long double TI = XRe[IP] * UI + XIm[IP] * UR;
        const long double re = XRe[I];
        const long double im = XIm[I];
        XRe[IP] = static_cast<real>(re - TR);
        XIm[IP] = static_cast<real>(im - TI);
        XRe[I] = static_cast<real>(re + TR);
        XIm[I] = static_cast<real>(im + TI);
      }
      // Advances U by one power of W; TR keeps the old UR for the UI update.
      const long double TR = UR * WR - UI * WI;
      UI = UR * WI + UI * WR;
      UR = TR;
    }
  }
  RaiseFloatingPointFaults();
}

}  // namespace arflow
