// Sweep and FFT throughput. The sweep reports multiply-adds per nanosecond
// (Order*(Order+1)/2 updates per sweep); the FFT its time per transform.
#include <benchmark/benchmark.h>

#include <random>

#include "toolkit/uDFTdouble.h"
#include "toolkit/uMatToolsDynDouble33.h"

namespace arflow {
namespace {

void BM_Sweep(benchmark::State& state) {
  const auto order = static_cast<int32_t>(state.range(0));
  Matrix m;
  Create1(order, order, m);
  std::mt19937_64 random(1);
  std::uniform_real_distribution<real> uniform(-1, 1);
  for (int i = 1; i <= order; ++i)
    for (int j = 1; j <= order; ++j) m[i][j] = uniform(random);
  for (int i = 1; i <= order; ++i) m[i][i] = order;  // diagonally dominant
  int32_t index = 1;
  int32_t direction = -1;
  for (auto _ : state) {
    // Forward over every index, then back again, so the values stay bounded.
    benchmark::DoNotOptimize(Sweep(index, direction, m));
    if (++index > order) {
      index = 1;
      direction = -direction;
    }
  }
  const double updates = static_cast<double>(order) * (order + 1) / 2;
  state.counters["madd/ns"] = benchmark::Counter(updates * static_cast<double>(state.iterations()) / 1e9,
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Sweep)->Arg(20)->Arg(200)->Arg(1000);

void BM_FFT(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  Vector re, im;
  Create1(n, re);
  Create1(n, im);
  // Refilling the input is timed with the transform: it is O(N) beside
  // O(N log N), and cheaper than pausing the clock.
  for (auto _ : state) {
    FillChar1(re, 0.0);
    FillChar1(im, 0.0);
    re[1] = 1;
    re[2] = -0.5;
    re[3] = 0.25;
    FFT(re, im);
    benchmark::DoNotOptimize(re[1]);
  }
}
BENCHMARK(BM_FFT)->RangeMultiplier(2)->Range(16, 8192);

}  // namespace
}  // namespace arflow
