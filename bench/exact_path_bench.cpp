// The exact path on one and on several cores: the lagged covariance
// accumulation and the sweeps as multiply-adds per nanosecond, each against
// the rate of this machine's x87 unit on its own instruction sequence in a
// flat loop from the first-level cache; and whole runs, samples to the three
// files.
//
// The last argument of each case is the thread limit: 1, 2, 4 and every core
// of the machine. CPU times are the process's, over all threads; wall times
// are real time:
//   build/release/bench/exact_path_bench --benchmark_repetitions=3
// The efficiency of the accumulation or of the blocked sweep on N threads is
// its madd/ns over that of the flat loop of its instructions on N threads,
// N copies of the loop running together.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include <unistd.h>

#include "analysis/exact/analysis_run.h"
#include "analysis/exact/mvar_fit.h"
#include "bench/noise_samples.h"
#include "toolkit/parallel_for.h"
#include "toolkit/result_batch.h"

namespace arflow {
namespace {

using bench::NoiseSamples;

Matrix Copy(const Matrix& m) {
  Matrix copy;
  Create1(m.NR, m.NC, copy);
  for (int32_t r = 1; r <= m.NR; ++r) std::memcpy(copy[r].data(), m[r].data(), sizeof(real) * m.NC);
  return copy;
}

// The thread counts of every case: 1, 2, 4 and all the cores there are.
std::vector<int64_t> ThreadCounts() {
  std::vector<int64_t> counts;
  for (const int64_t n : {int64_t{1}, int64_t{2}, int64_t{4}, static_cast<int64_t>(AvailableCores())})
    if (n <= AvailableCores() && std::find(counts.begin(), counts.end(), n) == counts.end()) counts.push_back(n);
  return counts;
}

// Each row of `args` once for every thread count, the count appended.
void WithThreadCounts(benchmark::internal::Benchmark* bench, const std::vector<std::vector<int64_t>>& args) {
  for (const std::vector<int64_t>& row : args) {
    for (const int64_t threads : ThreadCounts()) {
      std::vector<int64_t> full = row;
      full.push_back(threads);
      bench->Args(full);
    }
  }
}

void RateCounter(benchmark::State& state, double madds_per_iteration) {
  state.counters["madd/ns"] = benchmark::Counter(madds_per_iteration * static_cast<double>(state.iterations()) / 1e9,
                                                 benchmark::Counter::kIsRate);
}

// An inner loop with nothing around it: each thread updates a row of its
// own, 1024 doubles, that stays in its first-level cache, pass after pass.
template <typename Step>
void FlatLoop(benchmark::State& state, Step step) {
  const auto threads = static_cast<int32_t>(state.range(0));
  constexpr int32_t kLength = 1024;
  constexpr int32_t kPasses = 16384;
  // The threads' rows and vectors lie a cache page apart, so that no cache
  // line is written by two threads.
  constexpr int32_t kStride = kLength + 512;
  std::vector<real> rows(static_cast<std::size_t>(threads) * kStride, 0.0);
  std::vector<real> vectors(static_cast<std::size_t>(threads) * kStride);
  for (std::size_t j = 0; j < vectors.size(); ++j) vectors[j] = 1e-3 * (static_cast<int32_t>(j % 17) - 8);
  for (auto _ : state) {
    ParallelFor(threads, [&](int32_t k) {
      real* row = &rows[static_cast<std::size_t>(k) * kStride];
      const real* v = &vectors[static_cast<std::size_t>(k) * kStride];
      for (int32_t pass = 0; pass < kPasses; ++pass) {
        step(row, v, v[pass % kLength], kLength);
        benchmark::ClobberMemory();
      }
    }, threads);
    benchmark::DoNotOptimize(rows[0]);
  }
  RateCounter(state, static_cast<double>(threads) * kLength * kPasses);
}

// The accumulation's sequence: load a double, multiply, add, store.
void BM_X87Rate(benchmark::State& state) {
  FlatLoop(state, [](real* row, const real* v, real vi, int32_t length) {
    for (int32_t j = 0; j < length; ++j) row[j] = static_cast<real>(static_cast<long double>(v[j]) * vi + row[j]);
  });
}
BENCHMARK(BM_X87Rate)->Apply([](auto* b) { WithThreadCounts(b, {{}}); })->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The sweep's sequence: load a double, multiply, multiply by the extended
// reciprocal, subtract, store.
void BM_X87SweepRate(benchmark::State& state) {
  const long double t = 1.0L / 3;
  FlatLoop(state, [t](real* row, const real* a, real ai, int32_t length) {
    const long double pivot_element = ai;
    for (int32_t j = 0; j < length; ++j) row[j] = static_cast<real>(row[j] - (a[j] * pivot_element) * t);
  });
}
BENCHMARK(BM_X87SweepRate)->Apply([](auto* b) { WithThreadCounts(b, {{}}); })->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// Arguments: NV, P, NT, threads.
void BM_Accumulation(benchmark::State& state) {
  const auto nv = static_cast<int32_t>(state.range(0));
  const auto p = static_cast<int32_t>(state.range(1));
  const auto nt = static_cast<int32_t>(state.range(2));
  SetThreadLimit(static_cast<int32_t>(state.range(3)));
  Matrix x = NoiseSamples(nt, nv);
  Matrix c;
  for (auto _ : state) {
    AutoCov3(x, c, nt, nv, p);
    benchmark::DoNotOptimize(c[1][1]);
  }
  SetThreadLimit(AvailableCores());
  const double dim = nv * (p + 1);
  RateCounter(state, (nt - p) * dim * (dim + 1) / 2);
}
BENCHMARK(BM_Accumulation)
    ->Apply([](auto* b) { WithThreadCounts(b, {{19, 10, 100000}, {64, 20, 2000}}); })
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// Arguments: NV, P, 1 for the blocked sweep of the runs or 0 for one pivot
// at a time over the whole triangle (on one thread), and threads. Every pivot updates the whole
// upper triangle: dim(dim+1)/2 multiply-adds, each with a second multiply.
void BM_Sweeps(benchmark::State& state) {
  const auto nv = static_cast<int32_t>(state.range(0));
  const auto p = static_cast<int32_t>(state.range(1));
  const bool blocked = state.range(2) == 1;
  const int32_t dim = nv * (p + 1);
  Matrix x = NoiseSamples(4 * dim, nv);
  Matrix covariance;
  AutoCov3(x, covariance, x.NR, nv, p);
  SetThreadLimit(static_cast<int32_t>(state.range(3)));
  for (auto _ : state) {
    state.PauseTiming();
    Matrix m = Copy(covariance);
    state.ResumeTiming();
    if (blocked) {
      AutoCovMatToPartial(m, nv, p);
    } else {
      for (int32_t I = nv + 1; I <= dim; ++I) SweepLaggedIndex(m, nv, I, covariance[I][I]);
    }
    benchmark::DoNotOptimize(m[1][1]);
  }
  SetThreadLimit(AvailableCores());
  RateCounter(state, static_cast<double>(dim - nv) * dim * (dim + 1) / 2);
}
BENCHMARK(BM_Sweeps)
    ->Args({64, 20, 0, 1})
    ->Args({19, 10, 0, 1})
    ->Apply([](auto* b) { WithThreadCounts(b, {{64, 20, 1}, {19, 10, 1}}); })
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// Arguments: NV, P, NT, the number of frequencies (half the FFT length),
// threads. The samples to the three files, put in place together as the
// window and arflow-cli put them.
void BM_ExactRun(benchmark::State& state) {
  const auto nv = static_cast<int32_t>(state.range(0));
  const auto p = static_cast<int32_t>(state.range(1));
  const auto nt = static_cast<int32_t>(state.range(2));
  const auto nfreqs = static_cast<int32_t>(2 * state.range(3));
  SetThreadLimit(static_cast<int32_t>(state.range(4)));
  const auto folder = std::filesystem::temp_directory_path() / ("arflow-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const Matrix samples = NoiseSamples(nt, nv);
  for (auto _ : state) {
    state.PauseTiming();
    Matrix x = Copy(samples);
    state.ResumeTiming();
    WriteAllOrNothing([&] { iCoh_Do1((folder / "noise.txt").string(), x, p, nfreqs); });
  }
  std::filesystem::remove_all(folder);
  SetThreadLimit(AvailableCores());
}
BENCHMARK(BM_ExactRun)
    ->Apply([](auto* b) { WithThreadCounts(b, {{19, 10, 100000, 256}, {64, 20, 20000, 512}}); })
    ->Iterations(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace arflow
