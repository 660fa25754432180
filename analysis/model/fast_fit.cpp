#include "analysis/model/fast_fit.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "analysis/fast/lag_products.h"
#include "analysis/model/lagged_sums_fit.h"
#include "analysis/model/model_checks.h"
#include "toolkit/column_statistics.h"

namespace arflow {

VarModel FitFast(Matrix samples, int32_t P, const RunProgress& progress, const Trials& trials,
                 bool lag_covariance_inverse) {
  const int32_t NT = samples.NR;
  const int32_t NV = samples.NC;
  const std::vector<TrialSpan> spans = SpansOf(trials, NT);
  RemoveTrialMeans(samples, spans, trials.demeaning);
  const RunProgress products = SliceProgress(progress, 0, 0.9);
  // Lags enough for the whiteness test at its default lags too: the same
  // pass over the samples serves both. Over trials, each trial's products
  // stop at its own length.
  const int32_t maxlag = spans.size() == 1 ? std::min(P + DefaultWhitenessLags(P), NT - 1)
                                           : P + DefaultWhitenessLags(P);
  PooledSums pooled = PooledLaggedSums(samples, spans, P, maxlag, true, products);
  auto lag_products = std::make_shared<const std::vector<double>>(std::move(pooled.lag_products));
  VarModel model = FitLaggedSums(pooled.sums, NV, P, NT, lag_covariance_inverse);
  model.fit.centred_samples = std::make_shared<const Matrix>(std::move(samples));
  model.fit.lag_products = std::move(lag_products);
  model.fit.lag_products_maxlag = maxlag;
  if (progress) progress(1);
  return model;
}

}  // namespace arflow
