#include "analysis/model/order_selection.h"

#include <gtest/gtest.h>

#include <Eigen/Cholesky>
#include <cmath>
#include <stdexcept>

#include "analysis/model/fit.h"
#include "tests/var_simulation.h"
#include "toolkit/column_statistics.h"
#include "toolkit/sweep.h"

namespace arflow {
namespace {

using testing_var::FiveSeriesModel;
using testing_var::Simulate;

std::vector<DenseMatrix> TwoLagModel() {
  std::vector<DenseMatrix> a(2, DenseMatrix(3, 3));
  a[0](0, 0) = 0.6;
  a[0](1, 0) = 0.4;
  a[0](2, 2) = -0.3;
  a[1](0, 0) = -0.5;
  a[1](2, 1) = 0.5;
  return a;
}

// The criteria of order p fitted on its own to the observations t = Pmax+1..NT
// of centred samples: its own lagged covariance, summed sample by sample in
// time order and divided by NT, swept on its lagged indices.
OrderCriteria SeparateFit(const Matrix& centred, int p, int max_order) {
  const int nt = centred.NR, nv = centred.NC, dim = nv * (p + 1);
  Matrix c;
  Create1(dim, dim, c);
  FillChar1(c, 0.0);
  for (int t = max_order + 1; t <= nt; ++t) {
    for (int i = 1; i <= dim; ++i) {
      const real vi = centred[t - (i - 1) / nv][(i - 1) % nv + 1];
      for (int j = i; j <= dim; ++j) {
        const real vj = centred[t - (j - 1) / nv][(j - 1) % nv + 1];
        c[i][j] = static_cast<real>(static_cast<long double>(vj) * vi + c[i][j]);
      }
    }
  }
  for (int i = 1; i <= dim; ++i)
    for (int j = i; j <= dim; ++j) c[i][j] = static_cast<real>(c[i][j] / static_cast<long double>(nt));
  for (int i = nv + 1; i <= dim; ++i) EXPECT_TRUE(Sweep(i, -1, c));

  const int T = nt - max_order;
  Eigen::MatrixXd sigma(nv, nv);
  for (int i = 1; i <= nv; ++i)
    for (int j = i; j <= nv; ++j)
      sigma(i - 1, j - 1) = sigma(j - 1, i - 1) =
          static_cast<double>(c[i][j] * (static_cast<long double>(nt) / T));
  const double log_det = 2 * Eigen::LLT<Eigen::MatrixXd>(sigma).matrixLLT().diagonal().array().log().sum();
  const double k = p * nv * nv;
  return {p, log_det + 2 * k / T, log_det + std::log(double(T)) * k / T,
          log_det + 2 * std::log(std::log(double(T))) * k / T,
          std::pow((T + p * double(nv)) / (T - p * double(nv)), nv) * std::exp(log_det)};
}

TEST(SelectOrder, OneTableEqualsSeparateFitsOnTheSameObservationsToTheBit) {
  const Matrix samples = Simulate(TwoLagModel(), 400, 7);
  const int max_order = 6;
  const OrderTable table = SelectOrder(samples, max_order);
  ASSERT_EQ(table.rows.size(), 6u) << table.stopped;
  EXPECT_EQ(table.observations, 394);
  EXPECT_EQ(table.stopped, "");

  Matrix centred = CopyOf(samples);
  SubtractColumnMeans(centred);
  for (int p = 1; p <= max_order; ++p) {
    SCOPED_TRACE(p);
    const OrderCriteria expected = SeparateFit(centred, p, max_order);
    const OrderCriteria& row = table.rows[p - 1];
    EXPECT_EQ(row.order, p);
    EXPECT_EQ(row.aic, expected.aic);
    EXPECT_EQ(row.bic, expected.bic);
    EXPECT_EQ(row.hq, expected.hq);
    EXPECT_EQ(row.fpe, expected.fpe);
  }
  for (Criterion criterion : kCriteria) EXPECT_EQ(table.Chosen(criterion), 2) << CriterionName(criterion);
}

TEST(SelectOrder, EveryCriterionFindsTheOrderOfTheFiveSeriesModel) {
  const OrderTable table = SelectOrder(Simulate(FiveSeriesModel(), 20000, 11), 8);
  for (Criterion criterion : kCriteria) EXPECT_EQ(table.Chosen(criterion), 3) << CriterionName(criterion);
}

TEST(SelectOrder, TiesGoToTheSmallerOrder) {
  OrderTable table;
  table.rows = {{1, 2.0, 1.0, 1.0, 1.0}, {2, 1.0, 1.0, 0.5, 1.0}, {3, 1.0, 2.0, 0.5, 0.9}};
  EXPECT_EQ(table.Chosen(Criterion::kAic), 2);
  EXPECT_EQ(table.Chosen(Criterion::kBic), 1);
  EXPECT_EQ(table.Chosen(Criterion::kHq), 2);
  EXPECT_EQ(table.Chosen(Criterion::kFpe), 3);
  EXPECT_EQ(OrderTable{}.Chosen(Criterion::kAic), 0);
}

TEST(SelectOrder, LargestOrdersThatTheSamplesAllow) {
  // p NV < NT - Pmax for every order p up to Pmax.
  EXPECT_EQ(LargestMaxOrder(100, 4), 19);  // 19*4 = 76 < 81
  EXPECT_EQ(LargestMaxOrder(101, 4), 20);  // 20*4 = 80 < 81
  EXPECT_EQ(LargestMaxOrder(3, 2), 0);
  // statsmodels' round(12 (NT / 100)^(1/4)) where nothing else binds.
  EXPECT_EQ(DefaultMaxOrder(100, 1), 12);
  EXPECT_EQ(DefaultMaxOrder(2000, 1), 25);
  EXPECT_EQ(DefaultMaxOrder(100000, 1), 67);
  // The fit of the largest order needs NV (P + 1) + P samples: 4 * 20 + 19 =
  // 99 are too many for 98, though the table alone would go to 19.
  EXPECT_EQ(LargestMaxOrder(98, 4), 19);
  EXPECT_EQ(LargestOrderAllowed(98, 4), 18);
  // Spectra at 4 frequencies (an FFT length of 8) take orders up to 7.
  EXPECT_EQ(LargestOrderAllowed(100000, 2, 4), 7);
  EXPECT_EQ(DefaultMaxOrder(100000, 2, 4), 7);
}

TEST(SelectOrder, RefusesALargestOrderBeyondTheSamples) {
  const Matrix samples = Simulate(TwoLagModel(), 40, 3);
  try {
    SelectOrder(samples, 10);
    FAIL() << "order 10 accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "a largest order of 10 needs more samples: 40 samples of 3 series allow at most 9");
  }
  EXPECT_THROW(SelectOrder(samples, 0), std::invalid_argument);
  EXPECT_EQ(SelectOrder(samples, 9).max_order, 9);
}

TEST(SelectOrder, AnOrderThatCannotBeEstimatedEndsTheTable) {
  // Series 2 is zero: its first lag is the first pivot that can't be swept.
  Matrix samples = Simulate(TwoLagModel(), 200, 5);
  for (int t = 1; t <= samples.NR; ++t) samples[t][2] = 0;
  const OrderTable table = SelectOrder(samples, 4);
  EXPECT_TRUE(table.rows.empty());
  EXPECT_EQ(table.stopped, "order 1 can't be estimated: Failed partial inverse sweep# 5\nseries 2 is constant");
  EXPECT_EQ(table.Chosen(Criterion::kAic), 0);
}

TEST(Criterion, NamesReadBack) {
  for (Criterion criterion : kCriteria) EXPECT_EQ(ParseCriterion(CriterionName(criterion)), criterion);
  EXPECT_EQ(ParseCriterion("AIC"), std::nullopt);
}

}  // namespace
}  // namespace arflow
