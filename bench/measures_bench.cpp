// What the further measures cost beside the transfer matrices of the run:
// the exact route's transfer matrices (AutoCo2FFT) of a 64-series model of
// order 20 at 512 frequencies, against the frequency response and every
// spectral measure of the same model in double, and against conditional
// Granger causality.
//
//   build/release/bench/measures_bench
// The target: BM_SpectralMeasures at most 1.5 times BM_TransferMatrices.
// Spectral Granger causality refits every pair and is left out.
#include <benchmark/benchmark.h>

#include <memory>

#include "analysis/exact/transfer_matrices.h"
#include "analysis/model/conditional_granger.h"
#include "analysis/model/fit.h"
#include "analysis/model/frequency_response.h"
#include "analysis/model/model_measures.h"
#include "bench/noise_samples.h"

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

void BM_TransferMatrices(benchmark::State& state) {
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
  for (auto _ : state) {
    const FrequencyResponse response = FrequencyResponseOf(model, kFreqs);
    for (const ModelMeasureName& name : ModelMeasureNames()) {
      if (name.measure == ModelMeasure::kSpectralGranger || name.measure == ModelMeasure::kConditionalGranger) continue;
      benchmark::DoNotOptimize(SpectrumOf(name.measure, model, response));
    }
  }
}

// Each spectral measure on its own, from the frequency response (argument:
// its index in ModelMeasureNames), and the response itself (-1).
void BM_EachMeasure(benchmark::State& state) {
  const VarModel& model = Model();
  const FrequencyResponse response = FrequencyResponseOf(model, kFreqs);
  const int64_t index = state.range(0);
  for (auto _ : state) {
    if (index < 0) {
      benchmark::DoNotOptimize(FrequencyResponseOf(model, kFreqs));
    } else {
      benchmark::DoNotOptimize(SpectrumOf(ModelMeasureNames()[static_cast<std::size_t>(index)].measure, model, response));
    }
  }
}

void BM_ConditionalGranger(benchmark::State& state) {
  const VarModel& model = Model();
  for (auto _ : state) benchmark::DoNotOptimize(ConditionalGrangerCausality(model));
}

BENCHMARK(BM_TransferMatrices)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SpectralMeasures)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EachMeasure)->DenseRange(-1, 6)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConditionalGranger)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace arflow
