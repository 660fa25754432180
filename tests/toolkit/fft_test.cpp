/*
 * Tests FFT, which transforms in place a 1-based complex signal held in two Vectors. Small lengths
 * are checked against hand-worked results, and constants and impulses against their known spectra.
 * Random signals of every power-of-two length up to 8192 are checked against a direct sum in long
 * double. The length-four impulse pins the forward transform's negative exponent.
 */
#include "toolkit/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace arflow {
namespace {

struct Signal {
  Vector re, im;

  // Elements 1..n are the ones used; both arrays are zeroed so tests set only the entries they
  // need.
  explicit Signal(int n) {
    Create1(n, re);
    Create1(n, im);
    FillChar1(re, 0.0);
    FillChar1(im, 0.0);
  }
};

TEST(FFT, LengthOneIsUnchanged) {
  Signal x(1);
  x.re[1] = 3.5;
  x.im[1] = -2;
  FFT(x.re, x.im);
  EXPECT_EQ(x.re[1], 3.5);
  EXPECT_EQ(x.im[1], -2);
}

TEST(FFT, LengthTwoIsSumAndDifference) {
  Signal x(2);
  x.re[1] = 5;
  x.re[2] = 3;
  FFT(x.re, x.im);
  // Length two: X1 = 5 + 3 = 8 and X2 = 5 - 3 = 2, with no imaginary part.
  EXPECT_EQ(x.re[1], 8);
  EXPECT_EQ(x.re[2], 2);
  EXPECT_EQ(x.im[1], 0);
  EXPECT_EQ(x.im[2], 0);
}

TEST(FFT, LengthFourImpulseAtSecondElementHasNegativeExponent) {
  Signal x(4);
  x.re[2] = 1;
  FFT(x.re, x.im);
  // An impulse at time 1 gives exp(-2 pi i k/4), which is 1, -i, -1, i for k = 0..3; a positive
  // exponent would flip the imaginary signs.
  const real re[] = {1, 0, -1, 0};
  const real im[] = {0, -1, 0, 1};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_NEAR(x.re[k], re[k - 1], 1e-19) << k;
    EXPECT_NEAR(x.im[k], im[k - 1], 1e-19) << k;
  }
}

TEST(FFT, ConstantAndImpulse) {
  for (int n : {8, 64}) {
    Signal ones(n);
    FillChar1(ones.re, 1.0);
    FFT(ones.re, ones.im);
    // The ones sum to n in the first bin, compared exactly, and cancel in every other bin.
    EXPECT_EQ(ones.re[1], n);
    for (int k = 2; k <= n; ++k) EXPECT_NEAR(ones.re[k], 0, 1e-15) << n << " " << k;
    for (int k = 1; k <= n; ++k) EXPECT_NEAR(ones.im[k], 0, 1e-15) << n << " " << k;

    Signal impulse(n);
    impulse.re[1] = 1;
    FFT(impulse.re, impulse.im);
    for (int k = 1; k <= n; ++k) {
      // An impulse at the first element has a flat spectrum, checked exactly as 1 + 0i in every
      // bin.
      EXPECT_EQ(impulse.re[k], 1);
      EXPECT_EQ(impulse.im[k], 0);
    }
  }
}

// The direct sum of the transform's formula in long double, with each twiddle
// factor evaluated from its reduced angle.
void DirectTransform(const std::vector<real>& re, const std::vector<real>& im,
                     std::vector<long double>& out_re, std::vector<long double>& out_im) {
  const auto n = static_cast<long long>(re.size());
  std::vector<long double> c(n), s(n);
  for (long long m = 0; m < n; ++m) {
    const long double angle = 2 * std::numbers::pi_v<long double> * m / n;
    c[m] = std::cos(angle);
    s[m] = std::sin(angle);
  }
  out_re.assign(n, 0);
  out_im.assign(n, 0);
  for (long long k = 0; k < n; ++k) {
    long double sr = 0, si = 0;
    for (long long j = 0; j < n; ++j) {
      // Reducing j*k modulo n selects the same root of unity from a table of only n angles; for n
      // = 8, j = 3, k = 5 it gives 15 mod 8 = 7.
      const long long m = (j * k) % n;
      // (re + i im) * (c - i s)
      sr += re[j] * c[m] + im[j] * s[m];
      si += im[j] * c[m] - re[j] * s[m];
    }
    out_re[k] = sr;
    out_im[k] = si;
  }
}

TEST(FFT, AgreesWithTheDirectSumForEveryLengthUpTo8192) {
  // The fixed seed gives the same signals every run.
  std::mt19937_64 random(2024);
  std::uniform_real_distribution<real> uniform(-1, 1);
  for (int n = 1; n <= 8192; n *= 2) {
    SCOPED_TRACE(testing::Message() << "N = " << n);
    std::vector<real> re(n), im(n);
    for (int j = 0; j < n; ++j) {
      re[j] = uniform(random);
      im[j] = uniform(random);
    }
    Signal x(n);
    for (int j = 1; j <= n; ++j) {
      x.re[j] = re[j - 1];
      x.im[j] = im[j - 1];
    }
    FFT(x.re, x.im);
    std::vector<long double> want_re, want_im;
    DirectTransform(re, im, want_re, want_im);

    // Relative L2 error: each of the log2 N stages rounds its results to double
    // once, so the error grows like sqrt(log2 N) times the double epsilon.
    long double err = 0, norm = 0;
    for (int k = 0; k < n; ++k) {
      const long double dr = x.re[k + 1] - want_re[k];
      const long double di = x.im[k + 1] - want_im[k];
      err += dr * dr + di * di;
      norm += want_re[k] * want_re[k] + want_im[k] * want_im[k];
    }
    // The added stage keeps the bound nonzero for N = 1, where log2 N is 0.
    const double stages = std::log2(static_cast<double>(n)) + 1;
    // For N = 8192, stages is 14 and the bound is about 7.5 epsilon.
    EXPECT_LT(std::sqrt(static_cast<double>(err / norm)),
              2 * std::sqrt(stages) * std::numeric_limits<real>::epsilon());
  }
}

}  // namespace
}  // namespace arflow
