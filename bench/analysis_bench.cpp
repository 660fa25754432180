// The whole analysis run, and its hot loop, the lagged covariance
// accumulation: NT-P rank-one updates of DIM(DIM+1)/2 multiply-adds in long
// double, DIM = NV(P+1).
//
// The peak memory counter is the process's peak resident size, so run one
// case per process to read it: --benchmark_filter='BM_WholeRun/19/10/'.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "analysis/exact/analysis_run.h"
#include "analysis/exact/mvar_fit.h"
#include "bench/noise_samples.h"
#include "bench/peak_memory.h"
#include "toolkit/result_batch.h"

namespace arflow {
namespace {

using bench::NoiseSamples;

void BM_LaggedCovariance(benchmark::State& state) {
  const auto nv = static_cast<int32_t>(state.range(0));
  const auto p = static_cast<int32_t>(state.range(1));
  const auto nt = static_cast<int32_t>(state.range(2));
  Matrix x = NoiseSamples(nt, nv);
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

// Arguments: NV, P, NT and the number of frequencies (half the FFT length).
void BM_WholeRun(benchmark::State& state) {
  const auto nv = static_cast<int32_t>(state.range(0));
  const auto p = static_cast<int32_t>(state.range(1));
  const auto nt = static_cast<int32_t>(state.range(2));
  const auto nfreqs = static_cast<int32_t>(2 * state.range(3));
  const auto folder = std::filesystem::temp_directory_path() / ("arflow-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const Matrix samples = NoiseSamples(nt, nv);
  Matrix x;
  Create1(nt, nv, x);
  for (auto _ : state) {
    state.PauseTiming();
    for (int t = 1; t <= nt; ++t)
      for (int i = 1; i <= nv; ++i) x[t][i] = samples[t][i];
    state.ResumeTiming();
    // As the window and arflow-cli run it: the three files put in place together.
    WriteAllOrNothing([&] { iCoh_Do1((folder / "noise.txt").string(), x, p, nfreqs); });
  }
  std::filesystem::remove_all(folder);
  state.counters["peak_MB"] = bench::PeakMegabytes();
}
BENCHMARK(BM_WholeRun)
    ->Args({5, 3, 10000, 128})
    ->Args({19, 10, 100000, 256})
    ->Args({64, 20, 20000, 512})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace arflow
