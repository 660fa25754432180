// The lagged covariance accumulation, the hot loop of a run: NT-P rank-one
// updates of DIM(DIM+1)/2 multiply-adds in long double, DIM = NV(P+1).
#include <benchmark/benchmark.h>

#include <random>

#include "analysis/mvar_fit.h"
#include "toolkit/floating_point_faults.h"

namespace arflow {
namespace {

void BM_LaggedCovariance(benchmark::State& state) {
  const auto nv = static_cast<int32_t>(state.range(0));
  const auto p = static_cast<int32_t>(state.range(1));
  const auto nt = static_cast<int32_t>(state.range(2));
  std::mt19937_64 random(1);
  std::normal_distribution<real> normal;
  Matrix x;
  Create1(nt, nv, x);
  for (int t = 1; t <= nt; ++t)
    for (int i = 1; i <= nv; ++i) x[t][i] = normal(random);
  Matrix c;
  for (auto _ : state) {
    AutoCov3(x, c, nt, nv, p);
    benchmark::DoNotOptimize(c[1][1]);
  }
  const double dim = nv * (p + 1);
  const double madds = (nt - p) * dim * (dim + 1) / 2;
  state.counters["madd/ns"] =
      benchmark::Counter(madds * static_cast<double>(state.iterations()) / 1e9, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LaggedCovariance)
    ->Args({5, 3, 10000})
    ->Args({19, 10, 100000})
    ->Args({64, 20, 20000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace arflow

int main(int argc, char** argv) {
  arflow::SetFloatingPointEnvironment();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
