// The fit pooled over trials, the case of event-related recordings: 32
// series at order 10, 200 trials of 1 s at 256 Hz. The fit alone here; the
// whole run of arflow-cli --trials against the route through numpy's stacked
// design is timed as whole processes (README "Many trials"):
//
//   tools/make_trial_samples.py 32 10 256 200 /tmp/trials
//   /usr/bin/time -v /usr/bin/python3 tools/peer_trials_route.py 10 256 /tmp/out /tmp/trials/*
//   /usr/bin/time -v build/release/cli/arflow-cli --fast --trials --order 10 --freqs 256 --outdir /tmp/out /tmp/trials/*
//
//   build/release/bench/trials_bench
//
// On a machine of 8 cores (load average about 4):
//   BM_PooledFit/0/200/256   0.32 s (the exact fit)
//   BM_PooledFit/1/200/256   16 ms (the fast fit; 75 ms with each trial's
//                            lag products in the time domain, at a load of 8)
#include <benchmark/benchmark.h>

#include <vector>

#include "analysis/model/fit.h"
#include "bench/noise_samples.h"

namespace arflow {
namespace {

using bench::NoiseSamples;

// Arguments: 0 for the exact fit, 1 for the fast one; the trials; their length.
void BM_PooledFit(benchmark::State& state) {
  const FitMethod method = state.range(0) == 0 ? FitMethod::kExact : FitMethod::kFast;
  const auto trials = static_cast<int32_t>(state.range(1));
  const auto length = static_cast<int32_t>(state.range(2));
  const Matrix samples = NoiseSamples(trials * length, 32);
  FitOptions options;
  options.method = method;
  options.trials.lengths.assign(trials, length);
  for (auto _ : state) {
    state.PauseTiming();
    Matrix x = CopyOf(samples);
    state.ResumeTiming();
    const VarModel model = Fit(std::move(x), 10, options);
    benchmark::DoNotOptimize(model.sigma(0, 0));
  }
}
BENCHMARK(BM_PooledFit)->Args({0, 200, 256})->Args({1, 200, 256})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace arflow
