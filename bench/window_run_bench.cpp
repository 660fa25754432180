// The window's run at its defaults, through the pipeline (WindowAnalysis and
// RunAnalysis, the centred samples kept and copied back for the window), against
// the analysis run iCoh_Do1 on the same samples: samples to the three files,
// the same bytes. Two threads, as the window runs on a small machine:
//   build/release/bench/window_run_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "analysis/exact/analysis_run.h"
#include "app/run_options.h"
#include "bench/bench_scratch_folder.h"
#include "bench/noise_samples.h"
#include "toolkit/parallel_for.h"
#include "toolkit/result_batch.h"

namespace arflow {
namespace {

using bench::NoiseSamples;

// Arguments: NV, P, NT, the number of frequencies.
void BM_AnalysisRun(benchmark::State& state) {
  SetThreadLimit(2);
  const Matrix samples = NoiseSamples(static_cast<int32_t>(state.range(2)), static_cast<int32_t>(state.range(0)));
  const std::string path = BenchScratchFolder::Get().Path("noise.txt");
  for (auto _ : state) {
    state.PauseTiming();
    Matrix X = CopyOf(samples);
    state.ResumeTiming();
    WriteAllOrNothing(
        [&] { iCoh_Do1(path, X, static_cast<int32_t>(state.range(1)), static_cast<int32_t>(2 * state.range(3))); });
  }
  SetThreadLimit(AvailableCores());
}

void BM_WindowRun(benchmark::State& state) {
  SetThreadLimit(2);
  const Matrix samples = NoiseSamples(static_cast<int32_t>(state.range(2)), static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    RunFields fields;
    fields.FN = BenchScratchFolder::Get().Path("noise.txt");
    fields.Q = static_cast<int32_t>(state.range(1));
    fields.NFreq = static_cast<int32_t>(2 * state.range(3));
    fields.X = CopyOf(samples);
    AnalysisRequest request = WindowAnalysis(fields, SampleSource{}, RunOptions{});
    request.keep_samples = true;
    state.ResumeTiming();
    AnalysisResult result = RunAnalysis(std::move(request));
    Matrix X = CopyOf(*result.model->fit.centred_samples);
    benchmark::DoNotOptimize(X.NR);
  }
  SetThreadLimit(AvailableCores());
}

BENCHMARK(BM_AnalysisRun)->Args({16, 20, 200000, 128})->Args({64, 10, 20000, 512})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowRun)->Args({16, 20, 200000, 128})->Args({64, 10, 20000, 512})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace arflow
