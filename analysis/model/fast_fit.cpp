#include "analysis/model/fast_fit.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "analysis/fast/lag_products.h"
#include "analysis/model/lagged_sums_fit.h"
#include "analysis/model/model_checks.h"
#include "toolkit/column_statistics.h"

namespace arflow {

VarModel FitFast(Matrix samples, int32_t P, const RunProgress& progress) {
  const int32_t NT = samples.NR;
  const int32_t NV = samples.NC;
  SubtractColumnMeans(samples);
  const RunProgress products = SliceProgress(progress, 0, 0.9);
  // Lags enough for the whiteness test at its default lags too: the same
  // pass over the samples serves both.
  const int32_t maxlag = std::min(P + DefaultWhitenessLags(P), NT - 1);
  auto lag_products = std::make_shared<const std::vector<double>>(LagProducts(samples, maxlag, products));
  const std::vector<double> sums = LaggedSums(samples, P, *lag_products, maxlag);
  VarModel model = FitLaggedSums(sums, NV, P, NT);
  model.fit.centred_samples = std::make_shared<const Matrix>(std::move(samples));
  model.fit.lag_products = std::move(lag_products);
  model.fit.lag_products_maxlag = maxlag;
  if (progress) progress(1);
  return model;
}

}  // namespace arflow
