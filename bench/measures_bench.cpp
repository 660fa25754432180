// What the further measures cost beside the transfer matrices of the run:
// the exact route's transfer matrices (AutoCo2FFT) of a 64-series model of
// order 20 at 512 frequencies, against the frequency response and every
// spectral measure of the same model in double, and against conditional
// Granger causality.
//
//   build/release/bench/measures_bench
// The target: BM_SpectralMeasures at most 1.5 times BM_TransferMatrices, on
// one thread (argument 1) and on every core (0).
// Spectral Granger causality refits every pair and is left out.
#include <benchmark/benchmark.h>

#include <memory>

#include "analysis/exact/transfer_matrices.h"
#include "analysis/model/conditional_granger.h"
#include "analysis/model/fit.h"
#include "analysis/model/frequency_response.h"
#include "analysis/model/model_measures.h"
#include "bench/noise_samples.h"
#include "toolkit/parallel_for.h"

namespace arflow {
namespace {

constexpr int32_t kSeries = 64, kOrder = 20, kFreqs = 512;

const VarModel& Model() {
  static const VarModel model = [] {
    FitOptions options;
    options.method = FitMethod::kFast;
    return Fit(bench::NoiseSamples(20000, kSeries), kOrder, options);
  }();
  return model;
}

// The thread limit of a benchmark's argument: 0 for every core.
void LimitThreads(const benchmark::State& state) {
  SetThreadLimit(state.range(0) > 0 ? static_cast<int32_t>(state.range(0)) : AvailableCores());
}

void BM_TransferMatrices(benchmark::State& state) {
  LimitThreads(state);
  auto functions = std::make_unique<TMatMat>();
  ModelToFunctions(Model(), *functions);
  for (auto _ : state) {
    auto re = std::make_unique<TMatMat>(), im = std::make_unique<TMatMat>();
    AutoCo2FFT(kSeries, 2 * kFreqs, kOrder, *functions, *re, *im);
    Destroy3(2 * kFreqs, *re);
    Destroy3(2 * kFreqs, *im);
  }
  Destroy3(kOrder + 1, *functions);
}

void BM_SpectralMeasures(benchmark::State& state) {
  const VarModel& model = Model();
  LimitThreads(state);
  std::vector<ModelMeasure> spectral;
  for (const ModelMeasureName& name : ModelMeasureNames())
    if (name.measure != ModelMeasure::kSpectralGranger && name.measure != ModelMeasure::kConditionalGranger)
      spectral.push_back(name.measure);
  for (auto _ : state) benchmark::DoNotOptimize(SpectraOf(spectral, model, FrequencyResponseOf(model, kFreqs)));
}

// Each spectral measure on its own, from the frequency response (argument:
// its index in ModelMeasureNames), and the response itself (-1).
void BM_EachMeasure(benchmark::State& state) {
  const VarModel& model = Model();
  SetThreadLimit(AvailableCores());
  const FrequencyResponse response = FrequencyResponseOf(model, kFreqs);
  const int64_t index = state.range(0);
  for (auto _ : state) {
    if (index < 0) {
      benchmark::DoNotOptimize(FrequencyResponseOf(model, kFreqs));
    } else {
      const ModelMeasure measure[] = {ModelMeasureNames()[static_cast<std::size_t>(index)].measure};
      benchmark::DoNotOptimize(SpectraOf(measure, model, response));
    }
  }
}

void BM_ConditionalGranger(benchmark::State& state) {
  const VarModel& model = Model();
  for (auto _ : state) benchmark::DoNotOptimize(ConditionalGrangerCausality(model));
}

BENCHMARK(BM_TransferMatrices)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SpectralMeasures)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EachMeasure)->DenseRange(-1, 6)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConditionalGranger)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace arflow
