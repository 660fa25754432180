/*
 * Computes spectral Granger causality for every ordered pair of series from a two-series model
 * refitted to that pair's columns of the full model's centred samples, at the same order and with
 * the same method and trials. SpectralGrangerCausality lists the unordered pairs and fits each one
 * in parallel. It takes the pair model's frequency response, and PairCausality turns each
 * frequency's elements into the log ratio for both directions.
 */
#include "analysis/model/spectral_granger.h"

#include <cmath>
#include <complex>
#include <stdexcept>
#include <utility>

#include "analysis/model/fit.h"
#include "analysis/model/frequency_response.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/parallel_for.h"

namespace arflow {

namespace {

// Columns a and b (0-based) of the centred samples.
Matrix PairSamples(const Matrix& samples, int32_t a, int32_t b) {
  Matrix pair;
  Create1(samples.NR, 2, pair);
  for (int32_t t = 1; t <= samples.NR; ++t) {
    pair[t][1] = samples[t][a + 1];
    pair[t][2] = samples[t][b + 1];
  }
  return pair;
}

// f_{1→0} of the pair's model, from its element (t, target, source) and Σ.
double PairCausality(const FrequencyResponse& r, const VarModel& pair, int32_t t, int32_t target, int32_t source) {
  const std::complex<double> h_tt = r.h[r.Index(t, target, target)];
  const std::complex<double> h_ts = r.h[r.Index(t, target, source)];
  const double s_tt = pair.sigma(target, target), s_ss = pair.sigma(source, source);
  const double s_ts = pair.sigma(target, source);
  const double spectrum =
      std::norm(h_tt) * s_tt + 2 * s_ts * (h_tt * std::conj(h_ts)).real() + std::norm(h_ts) * s_ss;
  // The source's noise variance less the part correlated with the target's noise: Σ = [[1, 0.5],
  // [0.5, 1]] gives 1 - 0.25 = 0.75.
  const double source_alone = s_ss - s_ts * s_ts / s_tt;
  return std::log(spectrum / (spectrum - source_alone * std::norm(h_ts)));
}

}  // namespace

std::vector<double> SpectralGrangerCausality(const VarModel& model, int32_t n_freqs) {
  // A model read from a file has no samples, so its pairs can't be refitted.
  if (!model.fit.centred_samples) {
    throw std::invalid_argument(
        "spectral Granger causality needs the samples of the model, to fit the model of each pair: fit the model "
        "to its samples rather than reading it from a model file");
  }
  const int32_t NV = model.series;
  const std::size_t nv = static_cast<std::size_t>(NV);
  // Zero-filled, so the diagonal, which no pair writes, stays 0.
  std::vector<double> values(static_cast<std::size_t>(n_freqs) * nv * nv, 0.0);
  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (int32_t i = 0; i < NV; ++i)
    for (int32_t j = i + 1; j < NV; ++j) pairs.emplace_back(i, j);
  // Each pair writes only its own two elements of every frequency.
  ParallelFor(static_cast<int32_t>(pairs.size()), [&](int32_t p) {
    const auto [i, j] = pairs[static_cast<std::size_t>(p)];
    FitOptions options;
    options.method = model.fit.method;
    options.trials = model.fit.trials;
    const VarModel pair = Fit(PairSamples(*model.fit.centred_samples, i, j), model.order, options);
    // Fault flags are cleared after the fit and raised after both directions of every frequency
    // are written.
    ClearFloatingPointFaults();
    const FrequencyResponse r = FrequencyResponseOf(pair, n_freqs);
    for (int32_t t = 0; t < n_freqs; ++t) {
      // Pair column 0 is series i and column 1 is series j, so target 0 with source 1 gives
      // f_{j→i} at element (i, j).
      values[(static_cast<std::size_t>(t) * nv + i) * nv + j] = PairCausality(r, pair, t, 0, 1);
      values[(static_cast<std::size_t>(t) * nv + j) * nv + i] = PairCausality(r, pair, t, 1, 0);
    }
    RaiseFloatingPointFaults();
  });
  return values;
}

}  // namespace arflow
