// Connectivity over time: RunWindowAnalysis with everything arflow-cli
// --window does after reading (every window's model, its largest eigenvalue
// modulus, both measures, the netCDF files and the record), on the
// long continuous case of 16 series at order 8, 256 Hz, windows of 4 s
// (1024 samples) every 0.5 s (128), 64 frequencies, at 10 and 40 minutes,
// and at 10 minutes with four times the windows (a step of 32 samples);
// and windows time-locked to trials: 32 series at order 10, 100 trials of
// 2 s at 256 Hz, windows of 0.5 s (128 samples) every 1/32 s (8; blocks of
// 8 samples, fewer than the order), 49 windows each pooling its span of
// every trial, and every 1/16 s (16), 25 windows, 64 frequencies.
//
//   build/release/bench/windows_bench
//
// The peak memory counter is the process's peak resident size: read it from
// a run of one case (--benchmark_filter). The samples are 8 NT NV bytes
// (20 MB at 10 minutes, 79 MB at 40), held twice here, once as the
// benchmark's original and once as the copy the run takes over; the rest
// doesn't grow with the windows (arflow-cli reads a file's samples piece by
// piece instead, holding none of them whole). The whole-process comparison with the
// peer routes (tools/peer_windows.py, tools/peer_trial_windows.py: numpy's
// lstsq per window) is in the README's "Speed".
#include <benchmark/benchmark.h>

#include "analysis/pipeline/window_analysis.h"
#include "bench/bench_scratch_folder.h"
#include "bench/noise_samples.h"
#include "bench/peak_memory.h"

namespace arflow {
namespace {

using bench::NoiseSamples;
using bench::PeakMegabytes;

// Arguments: minutes at 256 Hz, the step in samples.
void BM_Windows(benchmark::State& state) {
  const auto samples = static_cast<int32_t>(state.range(0) * 60 * 256);
  const Matrix x = NoiseSamples(samples, 16);
  const std::string base = BenchScratchFolder::Get().Path("noise.txt");
  int32_t windows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WindowAnalysisRequest request;
    request.samples = CopyOf(x);
    request.source.sampling_rate_hz = 256.0;
    request.order.order = 8;
    request.n_freqs = 64;
    request.length = 1024;
    request.step = static_cast<int32_t>(state.range(1));
    request.base = base;
    state.ResumeTiming();
    windows = RunWindowAnalysis(std::move(request)).record.windows->count;
  }
  state.counters["windows"] = windows;
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_Windows)->Args({10, 128})->Args({40, 128})->Args({10, 32})->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TrialWindows(benchmark::State& state) {
  const int32_t trials = 100, length = 512;
  const Matrix x = NoiseSamples(trials * length, 32);
  const std::string base = BenchScratchFolder::Get().Path("trials.txt");
  int32_t windows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WindowAnalysisRequest request;
    request.samples = CopyOf(x);
    request.trials.lengths.assign(trials, length);
    request.source.sampling_rate_hz = 256.0;
    request.order.order = 10;
    request.n_freqs = 64;
    request.length = 128;
    request.step = static_cast<int32_t>(state.range(0));
    request.base = base;
    state.ResumeTiming();
    windows = RunWindowAnalysis(std::move(request)).record.windows->count;
  }
  state.counters["windows"] = windows;
  state.counters["peak_MB"] = PeakMegabytes();
}
// Argument: the step in samples.
BENCHMARK(BM_TrialWindows)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace arflow
