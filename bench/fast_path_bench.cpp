// The fast path for large recordings: the fast fit alone, and the fit with
// everything arflow-cli does after reading (the model's checks for its
// record, the transfer matrices, both measures and the three files), against
// the exact fit where that can run.
//
//   build/release/bench/fast_path_bench
//   build/release/bench/fast_path_bench --benchmark_filter='BM_FastRun/64/20/1000000/'
// The peak memory counter is the process's peak resident size, so read it
// from a run of one case; the samples themselves are 8 NT NV bytes (512 MB
// for 64 series of 1,000,000 samples), held twice here: once as the
// benchmark's original, once as the copy the fit takes over.
//
// On the 2-core development machine, shared (load average 2.3 to 2.5):
//   BM_FastFit/64/20/20000       0.58 s
//   BM_FastFit/64/20/1000000     3.3 s wall, 2.5 s of CPU on the calling thread
//   BM_FastRun/64/20/20000/512   4.2 s before the value text was sped up
//   BM_FastRun/64/20/1000000/512 6.9 s
// madd/ns counts the multiply-adds that the lag products would take in the
// time domain, NT NV^2 (P+1), per nanosecond: the FFT's share of them shows
// as a rate above the machine's.
#include <benchmark/benchmark.h>

#include "analysis/exact/analysis_run.h"
#include "analysis/exact/result_names.h"
#include "analysis/model/fit.h"
#include "analysis/pipeline/result_writing.h"
#include "analysis/results/model_record.h"
#include "bench/bench_scratch_folder.h"
#include "bench/noise_samples.h"
#include "bench/peak_memory.h"
#include "toolkit/result_batch.h"

namespace arflow {
namespace {

using bench::NoiseSamples;
using bench::PeakMegabytes;

// Arguments: NV, P, NT.
void BM_FastFit(benchmark::State& state) {
  const auto nv = static_cast<int32_t>(state.range(0));
  const auto p = static_cast<int32_t>(state.range(1));
  const Matrix samples = NoiseSamples(static_cast<int32_t>(state.range(2)), nv);
  for (auto _ : state) {
    state.PauseTiming();
    Matrix x = CopyOf(samples);
    state.ResumeTiming();
    const VarModel model = Fit(std::move(x), p, {FitMethod::kFast, {}});
    benchmark::DoNotOptimize(model.sigma(0, 0));
  }
  // The lag products' multiply-adds, the bulk of the work.
  const double madds = static_cast<double>(state.range(2)) * nv * nv * (p + 1);
  state.counters["madd/ns"] =
      benchmark::Counter(madds * static_cast<double>(state.iterations()) / 1e9, benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_FastFit)
    ->Args({64, 20, 20000})
    ->Args({64, 20, 1000000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_ExactFit(benchmark::State& state) {
  const Matrix samples = NoiseSamples(static_cast<int32_t>(state.range(2)), static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    Matrix x = CopyOf(samples);
    state.ResumeTiming();
    const VarModel model = Fit(std::move(x), static_cast<int32_t>(state.range(1)));
    benchmark::DoNotOptimize(model.sigma(0, 0));
  }
}
BENCHMARK(BM_ExactFit)->Args({64, 20, 20000})->Unit(benchmark::kMillisecond)->Iterations(1);

// Arguments: NV, P, NT and the number of frequencies (half the FFT length).
void BM_FastRun(benchmark::State& state) {
  const auto nv = static_cast<int32_t>(state.range(0));
  const auto p = static_cast<int32_t>(state.range(1));
  const auto n_freqs = static_cast<int32_t>(state.range(3));
  const Matrix samples = NoiseSamples(static_cast<int32_t>(state.range(2)), nv);
  const std::string base = BenchScratchFolder::Get().Path("noise.txt");
  for (auto _ : state) {
    state.PauseTiming();
    Matrix x = CopyOf(samples);
    state.ResumeTiming();
    const VarModel model = Fit(std::move(x), p, {FitMethod::kFast, {}});
    const ModelRecord record = RecordOfModel(base, model);
    WriteAllOrNothing([&] {
      WriteResults(base, model, n_freqs);
      WriteModelRecord(ReplaceExtension(base, kModelRecordSuffix), record);
    });
  }
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_FastRun)
    ->Args({64, 20, 20000, 512})
    ->Args({64, 20, 1000000, 512})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace arflow
