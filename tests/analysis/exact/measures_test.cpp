/*
 * Tests the iCoh and gPDC measures on transfer matrices built from random autoregressive models.
 * Model sets a noise covariance with 0.1 off the diagonal and fills lag coefficients, zero off the
 * diagonal unless off_diagonal is set. AutoCo2FFT turns them into re and im, and each measure
 * writes out indexed [frequency][i][j]. The tests check zeros without coupling, zeros at frequency
 * 1 and on the diagonal, value ranges, agreement for two series, a hand-worked gPDC, and the
 * faults raised by zero divisors.
 */
#include "analysis/exact/measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "analysis/exact/transfer_matrices.h"
#include "toolkit/floating_point_faults.h"

namespace arflow {
namespace {

// A model of NV series and order P with random coefficients (zero where
// `coupled` says so) and a diagonal noise covariance, turned into transfer matrices.
struct Model {
  int nv, p, nfreqs;
  Matrix cov;
  std::unique_ptr<TMatMat> func = std::make_unique<TMatMat>();
  std::unique_ptr<TMatMat> re = std::make_unique<TMatMat>();
  std::unique_ptr<TMatMat> im = std::make_unique<TMatMat>();
  std::unique_ptr<TMatMat> out = std::make_unique<TMatMat>();

  Model(int nv_, int p_, int nfreqs_, bool off_diagonal, unsigned seed) : nv(nv_), p(p_), nfreqs(nfreqs_) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<real> uniform(-0.4, 0.4);
    Create1(nv, nv, cov);
    FillChar1(cov, 0.1);
    // Diagonal variances are 0.5 + i, so nv = 3 gives 1.5, 2.5 and 3.5, each well above the 0.1
    // off-diagonal terms.
    for (int i = 1; i <= nv; ++i) cov[i][i] = 0.5 + i;
    // Index 1 is created, but the loop below only fills indices 2 to p + 1, one per lag.
    for (int k = 1; k <= p + 1; ++k) Create1(nv, nv, (*func)[k]);
    for (int k = 2; k <= p + 1; ++k)
      for (int i = 1; i <= nv; ++i)
        for (int j = 1; j <= nv; ++j) (*func)[k][i][j] = (i == j || off_diagonal) ? uniform(random) : 0;
    AutoCo2FFT(nv, nfreqs, p, *func, *re, *im);
  }
  void ICoh() { iCoh_0(nv, nfreqs, cov, *re, *im, *out); }
  void GPDC() { arflow::GPDC(nv, nfreqs, cov, *re, *im, *out); }
};

TEST(Measures, NoCouplingGivesZerosOffTheDiagonal) {
  Model m(3, 2, 16, false, 1);
  for (auto measure : {&Model::ICoh, &Model::GPDC}) {
    (m.*measure)();
    for (int t = 1; t <= m.nfreqs; ++t)
      for (int i = 1; i <= m.nv; ++i)
        for (int j = 1; j <= m.nv; ++j) EXPECT_EQ((*m.out)[t][i][j], 0) << t << " " << i << "," << j;
  }
}

TEST(Measures, FrequencyZeroAndTheDiagonalAreZero) {
  Model m(4, 3, 32, true, 2);
  for (auto measure : {&Model::ICoh, &Model::GPDC}) {
    (m.*measure)();
    for (int i = 1; i <= m.nv; ++i)
      for (int j = 1; j <= m.nv; ++j) EXPECT_EQ((*m.out)[1][i][j], 0);
    for (int t = 2; t <= m.nfreqs; ++t)
      for (int i = 1; i <= m.nv; ++i) EXPECT_EQ((*m.out)[t][i][i], 0);
  }
}

TEST(Measures, ICohLiesInTheUnitIntervalAndGPDCColumnsSumToAtMostOne) {
  Model m(5, 3, 64, true, 3);
  m.ICoh();
  for (int t = 2; t <= m.nfreqs; ++t)
    for (int i = 1; i <= m.nv; ++i)
      for (int j = 1; j <= m.nv; ++j) {
        EXPECT_GE((*m.out)[t][i][j], 0);
        EXPECT_LE((*m.out)[t][i][j], 1);
      }
  m.GPDC();
  for (int t = 2; t <= m.nfreqs; ++t)
    for (int j = 1; j <= m.nv; ++j) {
      long double column = 0;
      for (int i = 1; i <= m.nv; ++i) column += (*m.out)[t][i][j];
      EXPECT_GT(column, 0);
      // The 1e-15 slack allows for rounding in gPDC's own division of each column.
      EXPECT_LE(column, 1 + 1e-15) << t << " " << j;
    }
}

TEST(Measures, ForTwoSeriesICohAndGPDCAgreeFromSeriesOneToTwo) {
  Model m(2, 4, 64, true, 4);
  m.ICoh();
  std::vector<real> icoh;
  for (int t = 1; t <= m.nfreqs; ++t) icoh.push_back((*m.out)[t][2][1]);
  m.GPDC();
  // Frequency 1 is included here, where the previous test shows both measures give zero.
  for (int t = 1; t <= m.nfreqs; ++t) EXPECT_NEAR((*m.out)[t][2][1], icoh[t - 1], 2e-16) << t;
}

TEST(Measures, GPDCOfOneSeriesIsItsSharesOfTheColumnSum) {
  // With Abar known, gPDC[I][J] = w_IJ / sum_K w_KJ, w = |Abar|^2 / s_II.
  Model m(3, 1, 8, true, 5);
  m.ICoh();
  m.GPDC();
  for (int t = 2; t <= m.nfreqs; ++t)
    for (int j = 1; j <= 3; ++j) {
      long double w[4], sum = 0;
      for (int i = 1; i <= 3; ++i) {
        const long double r = (*m.re)[t][i][j], q = (*m.im)[t][i][j];
        // The weight is |re + i·im|² over s_ii. The diagonal term joins the sum but isn't checked,
        // since gPDC zeroes it.
        w[i] = (r * r + q * q) / m.cov[i][i];
        sum += w[i];
      }
      for (int i = 1; i <= 3; ++i)
        if (i != j) {
          EXPECT_NEAR((*m.out)[t][i][j], static_cast<real>(w[i] / sum), 1e-16);
        }
    }
}

TEST(Measures, ZeroNoiseVarianceIsADivisionByZero) {
  for (auto measure : {&Model::ICoh, &Model::GPDC}) {
    Model m(3, 2, 16, true, 6);
    if (measure == &Model::GPDC) m.ICoh();  // GPDC needs the store that iCoh creates
    // Series 2 now has zero variance, so any division by s_22 must raise the fault.
    m.cov[2][2] = 0;
    try {
      (m.*measure)();
      FAIL() << "no fault";
    } catch (const FloatingPointFault& fault) {
      EXPECT_STREQ(fault.what(), "Division by zero");
    }
  }
}

TEST(Measures, ICohOfAPairWithNoTransferIsAnInvalidOperation) {
  Model m(2, 1, 8, false, 7);
  // Both entries of column 1 zero at one frequency: 0 / (0 + 0).
  (*m.re)[3][1][1] = 0;
  (*m.im)[3][1][1] = 0;
  try {
    m.ICoh();
    FAIL() << "no fault";
  } catch (const FloatingPointFault& fault) {
    EXPECT_STREQ(fault.what(), "Invalid floating point operation");
  }
  // gPDC divides an all-zero column by 1 instead.
  m.GPDC();
  // Column 1 is all zero here, so gPDC divides 0 by 1 and gets 0 instead of raising the fault.
  EXPECT_EQ((*m.out)[3][2][1], 0);
}

}  // namespace
}  // namespace arflow
