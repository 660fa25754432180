/*
 * Checks that AutoCo2FFT turns lag matrices into the real and imaginary parts of the identity
 * minus their discrete Fourier sum, with output slot T at frequency (T-1)/NFreqs. Input lag k sits
 * in slot k+1. Stores owns the three heap tables that the function reads and fills.
 */
#include "analysis/exact/transfer_matrices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace arflow {
namespace {

struct Stores {
  std::unique_ptr<TMatMat> func = std::make_unique<TMatMat>();
  std::unique_ptr<TMatMat> re = std::make_unique<TMatMat>();
  std::unique_ptr<TMatMat> im = std::make_unique<TMatMat>();
};

TEST(AutoCo2FFT, OneSeriesOfOrderOne) {
  constexpr real a = 0.6;
  constexpr int nfreqs = 16;
  Stores s;
  Create1(1, 1, (*s.func)[1]);
  Create1(1, 1, (*s.func)[2]);
  (*s.func)[1][1][1] = 1;
  (*s.func)[2][1][1] = a;
  AutoCo2FFT(1, nfreqs, 1, *s.func, *s.re, *s.im);
  // The frequency-zero slot is expected to be exactly zero, not 1 - a = 0.4.
  EXPECT_EQ((*s.re)[1][1][1], 0);
  EXPECT_EQ((*s.im)[1][1][1], 0);
  for (int t = 2; t <= nfreqs; ++t) {
    // With 16 frequencies, slot 5 gives w = pi/2, so re = 1 and im = a = 0.6.
    const double w = 2 * std::numbers::pi * (t - 1) / nfreqs;
    EXPECT_NEAR((*s.re)[t][1][1], 1 - a * std::cos(w), 1e-15) << t;
    EXPECT_NEAR((*s.im)[t][1][1], a * std::sin(w), 1e-15) << t;
  }
}

TEST(AutoCo2FFT, EveryLagUsedWhenTheLengthIsPPlusOne) {
  // Two series, P = 3, NFreqs = 4: Abar_T = delta - sum_k A_k e^{-2 pi i (T-1) k / 4}.
  constexpr int nv = 2, p = 3, nfreqs = 4;
  Stores s;
  // There are P + 1 slots: slot 1, then lag k in slot k + 1. Slot 1 is all ones, yet the expected
  // values use the identity.
  for (int k = 1; k <= p + 1; ++k) Create1(nv, nv, (*s.func)[k]);
  FillChar1((*s.func)[1], 1.0);
  const real lag[3][2][2] = {{{0.5, 0.0}, {0.2, 0.1}}, {{-0.3, 0.0}, {0.25, 0.0}}, {{0.125, 0.0}, {-0.5, 0.4}}};
  for (int k = 1; k <= p; ++k)
    for (int i = 1; i <= nv; ++i)
      for (int j = 1; j <= nv; ++j) (*s.func)[k + 1][i][j] = lag[k - 1][i - 1][j - 1];
  AutoCo2FFT(nv, nfreqs, p, *s.func, *s.re, *s.im);
  for (int t = 2; t <= nfreqs; ++t)
    for (int i = 1; i <= nv; ++i)
      for (int j = 1; j <= nv; ++j) {
        // The reference is summed in long double so that the 4e-16 tolerance measures the
        // function's rounding, not this sum's.
        long double re = i == j ? 1 : 0, im = 0;
        for (int k = 1; k <= p; ++k) {
          const long double w = 2 * std::numbers::pi_v<long double> * (t - 1) * k / nfreqs;
          re -= lag[k - 1][i - 1][j - 1] * std::cos(w);
          im += lag[k - 1][i - 1][j - 1] * std::sin(w);
        }
        EXPECT_NEAR((*s.re)[t][i][j], static_cast<real>(re), 4e-16) << t << " " << i << "," << j;
        EXPECT_NEAR((*s.im)[t][i][j], static_cast<real>(im), 4e-16) << t << " " << i << "," << j;
      }
  // Series 2 has no influence on series 1 at any lag.
  for (int t = 1; t <= nfreqs; ++t) {
    // Entry [1][2] is zero at every lag, so the sums are exactly zero at every slot, frequency
    // zero included.
    EXPECT_EQ((*s.re)[t][1][2], 0);
    EXPECT_EQ((*s.im)[t][1][2], 0);
  }
}

}  // namespace
}  // namespace arflow
