// The stability check of a large model, which runs beside the writing of the
// files on one thread: the eigenvalues of largest modulus by Arnoldi
// iteration, and all of them by LAPACK (--eigenvalues all), on a model fitted
// to white noise, whose roots crowd near one circle. And the largest modulus
// alone of a window's model (16 series at order 8 on 1024 samples), by the
// iteration and by LAPACK.
//
//   build/release/bench/stability_bench
#include <benchmark/benchmark.h>

#include "analysis/model/companion_eigenvalues.h"
#include "analysis/model/fit.h"
#include "analysis/model/model_checks.h"
#include "bench/noise_samples.h"

namespace arflow {
namespace {

// Arguments: NV, P, and 1 for the whole list.
void BM_Stability(benchmark::State& state) {
  const auto nv = static_cast<int32_t>(state.range(0));
  const auto p = static_cast<int32_t>(state.range(1));
  const VarModel model = Fit(bench::NoiseSamples(20000, nv), p, {FitMethod::kFast, {}});
  const EigenvalueList list = state.range(2) == 1 ? EigenvalueList::kAll : EigenvalueList::kLargest;
  for (auto _ : state) {
    const Stability stability = CheckStability(model, list);
    benchmark::DoNotOptimize(stability.largest_modulus);
  }
}
BENCHMARK(BM_Stability)
    ->Args({64, 20, 0})
    ->Args({64, 20, 1})
    ->Args({32, 20, 0})
    ->Args({32, 10, 0})
    ->Args({64, 8, 0})  // all 512, a power of two
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// Argument: 1 for LAPACK's whole list.
void BM_WindowModulus(benchmark::State& state) {
  const VarModel model = Fit(bench::NoiseSamples(1024, 16), 8, {FitMethod::kFast, {}});
  for (auto _ : state) {
    const double modulus = state.range(0) == 1 ? std::abs(AllCompanionEigenvalues(model).front())
                                               : LargestCompanionModulus(model);
    benchmark::DoNotOptimize(modulus);
  }
}
BENCHMARK(BM_WindowModulus)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace arflow
