#pragma once

// Surrogate thresholds: the measures of S surrogate files, each series of
// which has the amplitudes of its Fourier transform and independent random
// phases, refitted at the same order. Each series keeps its own spectrum and
// loses every coupling, so the (1 - alpha) quantile of the S values at a
// point is a threshold under the null of no coupling at all; where links
// exist, an absent link of the data may exceed it. Every measure is a
// function of the model, so the same surrogates give the thresholds of iCoh
// and gPDC and of every further measure asked for
// (surrogate_statistics.h).

#include <cstdint>
#include <functional>
#include <vector>

#include "analysis/model/model_measures.h"
#include "analysis/model/var_model.h"
#include "toolkit/containers.h"

namespace arflow {

struct SurrogateSettings {
  int32_t order = 0;    // P
  int32_t n_freqs = 0;  // the frequencies of the tables
  double alpha = 0.01;
  int32_t surrogates = 100;  // S
  uint64_t seed = 1;
  int32_t threads = 0;  // 0: the thread limit (toolkit/parallel_for.h)
  FitMethod method = FitMethod::kExact;  // of every refit
  // The measures beyond iCoh and gPDC whose thresholds are also asked for,
  // each once: the spectral ones at n_freqs, conditional Granger causality
  // (its strength ln(Σ̃_ii / Σ_ii)) one value per pair.
  std::vector<ModelMeasure> measures;
};

// The thresholds and p-values of one further measure: of a spectral measure
// in the layout of the measures (analysis/model/model_measures.h), of
// conditional Granger causality one per pair, element i * NV + j (source j,
// target i); 0 and NaN on the diagonal.
struct SurrogateMeasureStatistics {
  ModelMeasure measure = ModelMeasure::kPdc;
  std::vector<double> threshold;
  std::vector<double> p;
};

// Thresholds and p-values in the layout of Significance (analysis/significance.h).
struct SurrogateSignificance {
  int32_t series = 0;
  int32_t frequencies = 0;
  SurrogateSettings settings;
  std::vector<double> icoh_threshold, gpdc_threshold;
  // (1 + the surrogates at or above the value) / (S + 1); NaN on the diagonal.
  std::vector<double> icoh_p, gpdc_p;
  // Those of settings.measures, in their order.
  std::vector<SurrogateMeasureStatistics> measures;

  // The statistics of `measure`, or nullptr when it wasn't asked for.
  const SurrogateMeasureStatistics* Find(ModelMeasure measure) const {
    for (const SurrogateMeasureStatistics& statistics : measures)
      if (statistics.measure == measure) return &statistics;
    return nullptr;
  }
};

// One draw of surrogate samples of `samples` (NT x NV), from the draw's own
// random stream (seed, index): the same for any number of threads.
Matrix PhaseRandomized(const Matrix& samples, uint64_t seed, int32_t index);

// Throws std::invalid_argument for alpha outside (0, 0.5], fewer than 20
// surrogates or a measure asked for twice; what Fit throws for a surrogate
// that can't be fitted, and what a measure's function throws for its model.
// progress gets the share of surrogates done.
SurrogateSignificance SurrogateThresholds(const Matrix& samples, const SurrogateSettings& settings,
                                          const std::function<void(double)>& progress = {});

}  // namespace arflow
