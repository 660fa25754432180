/*
 * Tests the phase-randomized surrogates and the thresholds built from them. A surrogate keeps each
 * series' Fourier amplitudes, while its phases depend only on the seed and the surrogate index.
 * Thresholds and p-values must be bit-identical on one and two threads. On an uncoupled AR(2)
 * model, the share of p-values at or below alpha must stay within 0.8 to 1.25 alpha. Too few
 * surrogates and a bad level are refused.
 */
#include "analysis/significance/surrogates.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <stdexcept>

#include "tests/var_simulation.h"

namespace arflow {
namespace {

using testing_var::Simulate;

// |sum_t x(t) e^(-2 pi i k t / NT)|, the direct sum.
double Amplitude(const Matrix& x, int series, int k) {
  std::complex<double> sum = 0;
  // Matrix rows are 1-based, so row t + 1 holds sample t and column series is 1 to 4; the sum is
  // taken directly, one bin at a time.
  for (int t = 0; t < x.NR; ++t) sum += x[t + 1][series] * std::polar(1.0, -2 * std::numbers::pi * k * t / x.NR);
  return std::abs(sum);
}

std::vector<DenseMatrix> UncoupledModel() {
  std::vector<DenseMatrix> a(2, DenseMatrix(4, 4));
  for (int i = 0; i < 4; ++i) {
    a[0](i, i) = 0.6 - 0.15 * i;
    a[1](i, i) = -0.25;
  }
  return a;
}

TEST(PhaseRandomized, KeepsEveryAmplitudeAndDrawsItsOwnPhases) {
  // One even and one odd length, so bin nt / 2 is the Nyquist bin only for 64 (75 / 2 gives 37).
  for (int nt : {64, 75}) {
    SCOPED_TRACE(nt);
    const Matrix x = Simulate(UncoupledModel(), nt, 3);
    const Matrix a = PhaseRandomized(x, 9, 0);
    for (int series = 1; series <= 4; ++series)
      for (int k = 0; k <= nt / 2; ++k) EXPECT_NEAR(Amplitude(a, series, k), Amplitude(x, series, k), 1e-11) << k;
    // The same seed and index repeat the draw exactly; index 1 draws other phases; and the
    // surrogate differs from the data.
    const Matrix again = PhaseRandomized(x, 9, 0), other = PhaseRandomized(x, 9, 1);
    EXPECT_EQ(again[5][2], a[5][2]);
    EXPECT_NE(other[5][2], a[5][2]);
    EXPECT_NE(a[5][2], x[5][2]);
  }
}

SurrogateSettings Settings(int surrogates, double alpha, int threads) {
  SurrogateSettings settings;
  settings.order = 2;
  settings.n_freqs = 16;
  settings.alpha = alpha;
  settings.surrogates = surrogates;
  settings.seed = 17;
  settings.threads = threads;
  return settings;
}

// Equal to the bit, NaN included.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(SurrogateThresholds, AreTheSameOnOneAndOnTwoThreads) {
  const Matrix x = Simulate(UncoupledModel(), 600, 5);
  const SurrogateSignificance one = SurrogateThresholds(x, Settings(30, 0.05, 1));
  const SurrogateSignificance two = SurrogateThresholds(x, Settings(30, 0.05, 2));
  EXPECT_TRUE(SameBits(one.icoh_threshold, two.icoh_threshold));
  EXPECT_TRUE(SameBits(one.gpdc_threshold, two.gpdc_threshold));
  EXPECT_TRUE(SameBits(one.icoh_p, two.icoh_p));
  EXPECT_TRUE(SameBits(one.gpdc_p, two.gpdc_p));
  // In the layout (t * 4 + i) * 4 + j, this is frequency 3, target 1, source 0; the next check,
  // with j = 1, is a diagonal entry, whose threshold is 0.
  EXPECT_GT(one.gpdc_threshold[(3 * 4 + 1) * 4 + 0], 0);
  EXPECT_EQ(one.gpdc_threshold[(3 * 4 + 1) * 4 + 1], 0) << "diagonal";
}

TEST(SurrogateThresholds, HoldTheirLevelOnAnUncoupledModel) {
  constexpr double kAlpha = 0.05;
  double points = 0, icoh_above = 0, gpdc_above = 0;
  const char* files_asked = std::getenv("ARFLOW_CALIBRATION_FILES");
  // ARFLOW_CALIBRATION_FILES sets the number of simulated files; with it unset, 48 are run.
  const int files = files_asked != nullptr ? std::atoi(files_asked) : 48;
  for (int file = 0; file < files; ++file) {
    const Matrix x = Simulate(UncoupledModel(), 1000, 100 + file);
    // With 59 surrogates a p-value is (1 + above) / 60, so p <= 0.05 holds exactly when at most 2
    // surrogates reach the observed value.
    SurrogateSettings settings = Settings(59, kAlpha, 0);
    settings.seed = static_cast<uint64_t>(file);
    const SurrogateSignificance s = SurrogateThresholds(x, settings);
    for (std::size_t at = 0; at < s.gpdc_p.size(); ++at) {
      if (std::isnan(s.gpdc_p[at]) || at < 16) continue;  // the diagonal and frequency zero
      ++points;
      icoh_above += s.icoh_p[at] <= kAlpha;
      gpdc_above += s.gpdc_p[at] <= kAlpha;
    }
  }
  std::printf("surrogates, %d files: null share iCoh %.4f gPDC %.4f at alpha %.2f\n", files, icoh_above / points,
              gpdc_above / points, kAlpha);
  for (double share : {icoh_above / points, gpdc_above / points}) {
    EXPECT_GE(share, 0.8 * kAlpha);
    EXPECT_LE(share, 1.25 * kAlpha);
  }
}

TEST(SurrogateThresholds, RefuseTooFewSurrogatesAndABadLevel) {
  const Matrix x = Simulate(UncoupledModel(), 200, 5);
  try {
    // 19 is one below the 20 the message asks for, and the message is checked word for word.
    SurrogateThresholds(x, Settings(19, 0.05, 1));
    FAIL() << "19 surrogates accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "at least 20 surrogates are needed for a threshold, not 19");
  }
  // A level of 0.6 is refused too, and only the exception type is checked.
  EXPECT_THROW(SurrogateThresholds(x, Settings(20, 0.6, 1)), std::invalid_argument);
}

}  // namespace
}  // namespace arflow
