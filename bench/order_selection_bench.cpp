// The order table for orders 1..Pmax against one fit at Pmax: both make one
// lagged covariance at Pmax and sweep its NV*Pmax lagged indices, so the
// table should cost little more than the fit.
//
//   build/release/bench/order_selection_bench
// reports each case's time; the ratio of BM_OrderTable to BM_FitAtLargestOrder
// for the same arguments is the figure to watch (target: at most 1.3).
#include <benchmark/benchmark.h>


#include "analysis/model/fit.h"
#include "analysis/model/order_selection.h"
#include "bench/noise_samples.h"

namespace arflow {
namespace {

using bench::NoiseSamples;

// Arguments: NV, Pmax, NT.
void BM_OrderTable(benchmark::State& state) {
  const Matrix x = NoiseSamples(static_cast<int32_t>(state.range(2)), static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    const OrderTable table = SelectOrder(x, static_cast<int32_t>(state.range(1)));
    benchmark::DoNotOptimize(table.rows.back().aic);
  }
}

void BM_FitAtLargestOrder(benchmark::State& state) {
  const Matrix x = NoiseSamples(static_cast<int32_t>(state.range(2)), static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    const VarModel model = Fit(CopyOf(x), static_cast<int32_t>(state.range(1)));
    benchmark::DoNotOptimize(model.sigma(0, 0));
  }
}

void Cases(benchmark::internal::Benchmark* b) {
  b->Args({5, 25, 2000})->Args({19, 20, 100000})->Args({64, 20, 20000})->Unit(benchmark::kMillisecond)->Iterations(3);
}
BENCHMARK(BM_OrderTable)->Apply(Cases);
BENCHMARK(BM_FitAtLargestOrder)->Apply(Cases);

}  // namespace
}  // namespace arflow
