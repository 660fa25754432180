#include "analysis/model/connectivity_measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/var_simulation.h"

namespace arflow {
namespace {

constexpr double kTolerance = 64 * std::numeric_limits<double>::epsilon();

// x1(t) = a x1(t-1) + e1, x2(t) = b x1(t-1) + e2, var e = (s1, s2), uncorrelated.
VarModel DrivenPair(double a, double b, double s1, double s2) {
  VarModel model;
  model.series = 2;
  model.order = 1;
  model.sigma = DenseMatrix(2, 2);
  model.sigma(0, 0) = s1;
  model.sigma(1, 1) = s2;
  DenseMatrix a1(2, 2);
  a1(0, 0) = a;
  a1(1, 0) = b;
  model.coefficients = {a1};
  return model;
}

// Element (t, i, j) of a measure's values.
double At(const std::vector<double>& values, const FrequencyResponse& r, int32_t t, int32_t i, int32_t j) {
  return values[r.Index(t, i, j)];
}

// At f = 0, Ā = [[1-a, 0], [-b, 1]] and H = [[1/(1-a), 0], [b/(1-a), 1]]; at
// f = 1/4, e^(-i 2π f) = -i, so Ā = [[1+ia, 0], [ib, 1]].
TEST(ConnectivityMeasures, ADrivenPairGivesTheHandWorkedValues) {
  const double a = 0.5, b = 0.8, s1 = 2.0, s2 = 0.5;
  const FrequencyResponse r = FrequencyResponseOf(DrivenPair(a, b, s1, s2), 4);
  const double c = (1 - a) * (1 - a);
  const std::vector<double> pdc = PartialDirectedCoherence(r);
  EXPECT_NEAR(At(pdc, r, 0, 1, 0), b * b / (c + b * b), kTolerance);
  EXPECT_NEAR(At(pdc, r, 0, 0, 0), c / (c + b * b), kTolerance);
  EXPECT_NEAR(At(pdc, r, 0, 0, 1), 0.0, kTolerance);
  EXPECT_NEAR(At(pdc, r, 0, 1, 1), 1.0, kTolerance);
  EXPECT_NEAR(At(pdc, r, 2, 1, 0), b * b / (1 + a * a + b * b), kTolerance);

  const std::vector<double> dtf = DirectedTransferFunction(r);
  EXPECT_NEAR(At(dtf, r, 0, 1, 0), b * b / (b * b + c), kTolerance);
  EXPECT_NEAR(At(dtf, r, 0, 0, 1), 0.0, kTolerance);
  EXPECT_NEAR(At(dtf, r, 2, 1, 0), b * b / (b * b + 1 + a * a), kTolerance);

  const std::vector<double> gdtf = GeneralizedDirectedTransferFunction(r, DrivenPair(a, b, s1, s2).sigma);
  EXPECT_NEAR(At(gdtf, r, 0, 1, 0), s1 * b * b / (s1 * b * b + s2 * c), kTolerance);

  // S_00 = s1 / c, S_11 = s1 b² / c + s2, S_10 = s1 b / c; and G_01 = -b / s2,
  // G_00 = c / s1 + b² / s2, G_11 = 1 / s2: both give s1 b² / (s1 b² + s2 c).
  const double expected = s1 * b * b / (s1 * b * b + s2 * c);
  const DenseMatrix sigma = DrivenPair(a, b, s1, s2).sigma;
  EXPECT_NEAR(At(Coherence(r, sigma), r, 0, 1, 0), expected, kTolerance);
  EXPECT_NEAR(At(Coherence(r, sigma), r, 0, 0, 1), expected, kTolerance);
  EXPECT_NEAR(At(PartialCoherence(r, sigma), r, 0, 1, 0), expected, kTolerance);
  EXPECT_NEAR(At(Coherence(r, sigma), r, 0, 1, 1), 1.0, kTolerance);
}

// x1 → x2 → x3 with uncorrelated noise: 1 and 3 have no direct link and no
// common target, so G_13 = Σ_k Ā_k1* Ā_k3 / σ_kk has no term.
TEST(ConnectivityMeasures, PartialCoherenceOfAChainsEndsIsZeroAndItsCoherenceIsNot) {
  VarModel model;
  model.series = 3;
  model.order = 1;
  model.sigma = DenseMatrix(3, 3);
  for (int32_t i = 0; i < 3; ++i) model.sigma(i, i) = 1.0 + i;
  DenseMatrix a1(3, 3);
  a1(0, 0) = 0.4;
  a1(1, 0) = 0.7;
  a1(2, 1) = -0.6;
  model.coefficients = {a1};
  const FrequencyResponse r = FrequencyResponseOf(model, 8);
  const std::vector<double> partial = PartialCoherence(r, model.sigma);
  const std::vector<double> coherence = Coherence(r, model.sigma);
  for (int32_t t = 0; t < 8; ++t) {
    SCOPED_TRACE(t);
    EXPECT_NEAR(At(partial, r, t, 2, 0), 0.0, kTolerance);
    EXPECT_GT(At(partial, r, t, 1, 0), 0.01);
    EXPECT_GT(At(coherence, r, t, 2, 0), 0.01);
  }
}

TEST(ConnectivityMeasures, SharesSumToOneAndCoherencesStayWithinZeroAndOne) {
  const std::vector<DenseMatrix> a = testing_var::FiveSeriesModel();
  VarModel model;
  model.series = 5;
  model.order = static_cast<int32_t>(a.size());
  model.coefficients = a;
  model.sigma = DenseMatrix(5, 5);
  for (int32_t i = 0; i < 5; ++i)
    for (int32_t j = 0; j < 5; ++j) model.sigma(i, j) = i == j ? 1.0 + 0.2 * i : 0.1;
  const int32_t F = 16;
  const FrequencyResponse r = FrequencyResponseOf(model, F);
  const std::vector<double> pdc = PartialDirectedCoherence(r);
  const std::vector<double> dtf = DirectedTransferFunction(r);
  const std::vector<double> gdtf = GeneralizedDirectedTransferFunction(r, model.sigma);
  const std::vector<double> ffdtf = FullFrequencyDirectedTransferFunction(r);
  const std::vector<double> ddtf = DirectDirectedTransferFunction(r, model.sigma);
  const std::vector<double> coherence = Coherence(r, model.sigma);
  const std::vector<double> partial = PartialCoherence(r, model.sigma);
  std::vector<double> ffdtf_rows(5, 0.0);
  for (int32_t t = 0; t < F; ++t) {
    SCOPED_TRACE(t);
    for (int32_t n = 0; n < 5; ++n) {
      double column = 0, row = 0, grow = 0;
      for (int32_t k = 0; k < 5; ++k) {
        column += At(pdc, r, t, k, n);
        row += At(dtf, r, t, n, k);
        grow += At(gdtf, r, t, n, k);
        ffdtf_rows[n] += At(ffdtf, r, t, n, k);
        EXPECT_NEAR(At(ddtf, r, t, n, k), At(ffdtf, r, t, n, k) * At(partial, r, t, n, k), kTolerance);
        EXPECT_GE(At(coherence, r, t, n, k), 0.0);
        EXPECT_LE(At(coherence, r, t, n, k), 1.0 + kTolerance);
        EXPECT_GE(At(partial, r, t, n, k), 0.0);
        EXPECT_LE(At(partial, r, t, n, k), 1.0 + kTolerance);
      }
      EXPECT_NEAR(column, 1.0, kTolerance);
      EXPECT_NEAR(row, 1.0, kTolerance);
      EXPECT_NEAR(grow, 1.0, kTolerance);
    }
  }
  for (int32_t n = 0; n < 5; ++n) EXPECT_NEAR(ffdtf_rows[n], 1.0, kTolerance);
}

}  // namespace
}  // namespace arflow
