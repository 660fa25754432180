#pragma once

// Surrogate thresholds: the measures of S surrogate files, each series of
// which has the amplitudes of its Fourier transform and independent random
// phases, refitted at the same order. Each series keeps its own spectrum and
// loses every coupling, so the (1 - alpha) quantile of the S values at a
// point is a threshold under the null of no coupling at all; where links
// exist, an absent link of the data may exceed it.

#include <cstdint>
#include <functional>
#include <vector>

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
  // The trials of the samples (analysis/exact/trials.h): each trial is
  // phase-randomised on its own, and every refit is pooled over them.
  Trials trials;
};

// Thresholds and p-values in the layout of Significance (analysis/significance.h).
struct SurrogateSignificance {
  int32_t series = 0;
  int32_t frequencies = 0;
  SurrogateSettings settings;
  std::vector<double> icoh_threshold, gpdc_threshold;
  // (1 + the surrogates at or above the value) / (S + 1); NaN on the diagonal.
  std::vector<double> icoh_p, gpdc_p;
};

// One draw of surrogate samples of `samples` (NT x NV), from the draw's own
// random stream (seed, index): the same for any number of threads. Over
// trials, each trial is randomised on its own from a stream of its own,
// (seed, index) for the first, (seed, index, trial) for each further one, so
// that one recording draws as it always did.
Matrix PhaseRandomized(const Matrix& samples, uint64_t seed, int32_t index, const Trials& trials = {});

// Throws std::invalid_argument for alpha outside (0, 0.5] or fewer than 20
// surrogates; what Fit throws for a surrogate that can't be fitted.
// progress gets the share of surrogates done.
SurrogateSignificance SurrogateThresholds(const Matrix& samples, const SurrogateSettings& settings,
                                          const std::function<void(double)>& progress = {});

}  // namespace arflow
