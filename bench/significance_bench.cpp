// What the asymptotic significance adds to a run: the run itself (the fit and
// the three files), against the thresholds, p-values and intervals of both
// measures at every pair and frequency with their two tables.
//
//   build/release/bench/significance_bench
// The target: BM_Significance at most 20% of BM_Run for the same arguments.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "analysis/exact/analysis_run.h"
#include "analysis/model/fit.h"
#include "analysis/pipeline/result_writing.h"
#include "analysis/results/threshold_tables.h"
#include "analysis/significance/significance.h"
#include "bench/noise_samples.h"

namespace arflow {
namespace {

using bench::NoiseSamples;

std::filesystem::path Folder() {
  const auto folder = std::filesystem::temp_directory_path() / ("arflow-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  return folder;
}

// Arguments: NV, P, NT and the number of frequencies.
void BM_Run(benchmark::State& state) {
  const Matrix x = NoiseSamples(static_cast<int32_t>(state.range(2)), static_cast<int32_t>(state.range(0)));
  const auto folder = Folder();
  for (auto _ : state) {
    const VarModel model = Fit(CopyOf(x), static_cast<int32_t>(state.range(1)));
    WriteResults((folder / "noise.txt").string(), model, static_cast<int32_t>(state.range(3)));
  }
  std::filesystem::remove_all(folder);
}

void BM_Significance(benchmark::State& state) {
  const Matrix x = NoiseSamples(static_cast<int32_t>(state.range(2)), static_cast<int32_t>(state.range(0)));
  const VarModel model = Fit(CopyOf(x), static_cast<int32_t>(state.range(1)));
  const auto folder = Folder();
  for (auto _ : state) {
    const Significance significance = AsymptoticSignificance(model, static_cast<int32_t>(state.range(3)), 0.01);
    WriteThresholdTables((folder / "noise.txt").string(), ThresholdsOf(significance), {});
  }
  std::filesystem::remove_all(folder);
}

BENCHMARK(BM_Run)->Args({5, 3, 10000, 128})->Args({19, 10, 100000, 256})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Significance)
    ->Args({5, 3, 10000, 128})
    ->Args({19, 10, 100000, 256})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace arflow
