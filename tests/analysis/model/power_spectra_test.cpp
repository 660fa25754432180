/*
 * Checks the spectra that PowerSpectraOf computes from a VAR model against closed forms. Each test
 * builds the model from nested vectors with Model, asks for a number of frequency lines and
 * compares line T with the formula at the angular frequency Omega(T, lines). The closed forms
 * divide the noise covariance by the squared modulus of 1 - Σ a_k e^{-ikω}, with no 2π factor. A
 * model whose transfer function vanishes at a frequency must be refused with std::domain_error.
 */
#include "analysis/model/power_spectra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace arflow {
namespace {

// The model of Σ and A_1..A_P, each given by rows.
VarModel Model(const std::vector<std::vector<std::vector<real>>>& matrices) {
  VarModel model;
  model.series = static_cast<int32_t>(matrices[0].size());
  // The first matrix is Σ and the rest are A_1..A_P, so the order is one less than the count and
  // the series count is the row count of Σ.
  model.order = static_cast<int32_t>(matrices.size()) - 1;
  for (std::size_t k = 0; k < matrices.size(); ++k) {
    DenseMatrix m(model.series, model.series);
    for (int32_t i = 0; i < model.series; ++i)
      for (int32_t j = 0; j < model.series; ++j) m(i, j) = matrices[k][i][j];
    if (k == 0) {
      model.sigma = m;
    } else {
      model.coefficients.push_back(m);
    }
  }
  return model;
}

long double Omega(int32_t T, int32_t numLines) {
  return 2 * std::numbers::pi_v<long double> * (T - 1) / (2.0L * numLines);
}

// The tolerance is relative, eight machine epsilons of the expected value's magnitude, so it holds
// at peaks and troughs alike.
void ExpectClose(real actual, long double expected) {
  EXPECT_NEAR(actual, static_cast<real>(expected),
              8 * std::numeric_limits<real>::epsilon() * static_cast<real>(std::fabs(expected)));
}

TEST(PowerSpectraOf, OneSeriesOfOrderTwoIsSigmaOverTheSquaredTransferFunction) {
  const real a1 = 0.9, a2 = -0.5, s = 2.0;
  const int32_t lines = 16;
  const auto f = Model({{{s}}, {{a1}}, {{a2}}});
  const PowerSpectra spectra = PowerSpectraOf(f, lines);
  ASSERT_EQ(spectra.n_freqs, lines);
  for (int32_t T = 1; T <= lines; ++T) {
    SCOPED_TRACE(T);
    const long double w = Omega(T, lines);
    const long double re = 1 - a1 * std::cos(w) - a2 * std::cos(2 * w);
    // The imaginary part of 1 - a1 e^{-iω} - a2 e^{-2iω}; its sign does not change the squared
    // modulus.
    const long double im = a1 * std::sin(w) + a2 * std::sin(2 * w);
    ExpectClose(spectra.Spectrum(1)[T - 1], s / (re * re + im * im));
  }
}

TEST(PowerSpectraOf, ADrivenSeriesCarriesItsDriversSpectrumAndTheNoiseCorrelation) {
  // x1(t) = a x1(t-1) + e1, x2(t) = b x1(t-1) + d x2(t-1) + e2, cov(e1, e2) = c.
  const real a = 0.6, b = 0.8, d = -0.3, s1 = 1.5, s2 = 0.5, c = 0.2;
  const int32_t lines = 8;
  const auto f = Model({{{s1, c}, {c, s2}}, {{a, 0}, {b, d}}});
  const PowerSpectra spectra = PowerSpectraOf(f, lines);
  for (int32_t T = 1; T <= lines; ++T) {
    SCOPED_TRACE(T);
    const long double w = Omega(T, lines);
    const long double ga = 1 - 2 * a * std::cos(w) + a * a;  // |1 - a e^{-iw}|²
    const long double gd = 1 - 2 * d * std::cos(w) + d * d;
    ExpectClose(spectra.Spectrum(1)[T - 1], s1 / ga);
    // Series 2 picks up series 1 through b e^{-iω}, the noise covariance c through the real cross
    // term 2cb(cos ω - a)/ga, and its own noise s2, all filtered by gd.
    ExpectClose(spectra.Spectrum(2)[T - 1], (b * b * s1 / ga + 2 * c * b * (std::cos(w) - a) / ga + s2) / gd);
  }
}

TEST(PowerSpectraOf, RefusesAModelWithAUnitRoot) {
  const auto f = Model({{{1.0}}, {{1.0}}});  // a random walk: Ā(0) = 0
  try {
    PowerSpectraOf(f, 4);
    FAIL() << "accepted";
  } catch (const std::domain_error& e) {
    EXPECT_NE(std::string(e.what()).find("singular at 0.000000 cycles per sample"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace arflow
