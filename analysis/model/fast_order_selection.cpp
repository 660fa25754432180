// The order table from the fast fit's normal equations.

#include <cblas.h>

#include <Eigen/Core>
#include <string>
#include <vector>

#include "analysis/fast/lag_products.h"
#include "analysis/model/order_criteria.h"
#include "analysis/model/order_selection.h"
#include "analysis/model/var_model.h"
#include "toolkit/column_statistics.h"
#include "toolkit/floating_point_faults.h"

namespace arflow {

// Builds the criteria for every order 1..max_order from one pass of lagged sums and one Cholesky
// factor at max_order, so that no order is refitted. The rows of lags 1..p of W depend on those
// lags alone, so each order's noise sums are the last order's less the rows of lag p.
OrderTable FastOrderTable(const Matrix& samples, int32_t max_order, const RunProgress& progress,
                          const Trials& trials) {
  const int32_t NT = samples.NR;
  const int32_t NV = samples.NC;
  const std::vector<TrialSpan> spans = SpansOf(trials, NT);
  std::vector<double> sums;
  {
    // The copy is centred here and freed at the block's end: only the sums outlive it.
    Matrix X = CopyOf(samples);
    RemoveTrialMeans(X, spans, trials.demeaning);
    sums = PooledLaggedSums(X, spans, max_order, max_order, true, SliceProgress(progress, 0, 0.9)).sums;
  }
  const LagFactor factor = FactorLags(sums, NV, max_order);
  const std::size_t dim = static_cast<std::size_t>(NV) * (max_order + 1);
  const int32_t n = NV * max_order;
  // The factor holds for the lag blocks before the one refused.
  const int32_t usable = factor.refused < 0 ? n : factor.refused / NV * NV;

  ClearFloatingPointFaults();
  // W = L^-1 D R: its rows of lags 1..p depend on those lags alone, so the
  // noise sums of order p are S00 less the products of those rows.
  std::vector<double> W(static_cast<std::size_t>(n) * NV, 0.0);
  // Rows from `usable` on stay zero; the loop below stops before any order that would read them.
  for (int32_t i = 0; i < usable; ++i)
    for (int32_t c = 0; c < NV; ++c)
      W[static_cast<std::size_t>(i) * NV + c] = factor.scale[i] * sums[(static_cast<std::size_t>(NV) + i) * dim + c];
  if (usable > 0) {
    cblas_dtrsm(CblasRowMajor, CblasLeft, CblasLower, CblasNoTrans, CblasNonUnit, usable, NV, 1.0,
                factor.lower.data(), n, W.data(), NV);
  }
  // The noise sums start as S00, the top-left NV x NV block of the sums.
  std::vector<double> noise(static_cast<std::size_t>(NV) * NV);
  for (int32_t i = 0; i < NV; ++i)
    for (int32_t j = 0; j < NV; ++j) noise[static_cast<std::size_t>(i) * NV + j] = sums[i * dim + j];
  RaiseFloatingPointFaults();

  OrderTable table;
  table.max_order = max_order;
  // One count for every order, that of max_order, so every row's criteria divide by the same
  // number.
  table.observations = static_cast<int32_t>(LaggedObservations(spans, max_order));
  Eigen::MatrixXd sigma(NV, NV);
  for (int32_t p = 1; p <= max_order; ++p) {
    // With NV = 3 and refused = 6, order 3 stops here (6 < 9), after rows for orders 1 and 2.
    if (factor.refused >= 0 && factor.refused < p * NV) {
      table.stopped = "order " + std::to_string(p) + " can't be estimated: " + RefusalOf(factor, NV).what();
      return table;
    }
    ClearFloatingPointFaults();
    // Takes off only lag p's block of W, so after p passes the noise sums are S00 less the
    // products of lags 1..p.
    cblas_dsyrk(CblasRowMajor, CblasLower, CblasTrans, NV, NV, -1.0, &W[static_cast<std::size_t>(p - 1) * NV * NV],
                NV, 1.0, noise.data(), NV);
    for (int32_t i = 0; i < NV; ++i)
      for (int32_t j = 0; j <= i; ++j)
        sigma(i, j) = sigma(j, i) = noise[static_cast<std::size_t>(i) * NV + j] / table.observations;
    RaiseFloatingPointFaults();
    OrderCriteria row;
    if (!Criteria(sigma, p, table.observations, row)) {
      std::vector<double> variance(NV);
      // The variances say which series the model predicts exactly, for the stop's message.
      for (int32_t i = 0; i < NV; ++i) variance[i] = sums[i * dim + i] / table.observations;
      table.predicted_exactly = PredictedExactly(sigma, variance);
      table.stopped = NotPositiveDefinite(p, table.predicted_exactly);
      return table;
    }
    table.rows.push_back(row);
    // The sums took 0..0.9 of the progress; the orders share the rest.
    if (progress) progress(0.9 + 0.1 * p / max_order);
  }
  return table;
}

}  // namespace arflow
