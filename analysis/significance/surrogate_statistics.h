#pragma once

// What the surrogate thresholds (surrogates.h) take from each surrogate's
// model and from the data's: iCoh and gPDC, and the further measures asked
// for (analysis/model/model_measures.h); and how the thresholds and p-values
// are formed from them. The samples the models are fitted to are not made
// here.

#include <cstdint>
#include <span>
#include <vector>

#include "analysis/model/model_measures.h"
#include "analysis/model/transfer_function.h"
#include "analysis/model/var_model.h"
#include "analysis/significance/surrogates.h"

namespace arflow {

struct SurrogateValues {
  MeasureValues base;  // iCoh and gPDC
  // One per measure asked for, in their order: a spectral measure in the
  // layout of the measures, conditional Granger causality's strengths
  // ln(Σ̃_ii / Σ_ii) one per pair (element i * NV + j).
  std::vector<std::vector<double>> further;
};

// The statistics of `model` at the n_freqs frequencies of the tables. The
// model must still hold its samples and lagged covariance where a measure
// needs them (spectral and conditional Granger causality). Throws what the
// measures' functions throw.
SurrogateValues SurrogateValuesOf(const VarModel& model, int32_t n_freqs, std::span<const ModelMeasure> measures);

// numpy's default quantile at `level` of `values` (sorted in place): linear
// between the order statistics.
double SurrogateQuantile(std::vector<double>& values, double level);

// Fills the thresholds and p-values of `result` (its series, frequencies and
// settings already set) from the S surrogates' values and the data's: at
// every point off the diagonal the (1 - alpha) quantile of the S values and
// (1 + the surrogates at or above the data's value) / (S + 1); 0 and NaN on
// the diagonal. Each point on its own, in a fixed order, so the thresholds
// don't depend on which thread computed which surrogate.
void SummarizeSurrogates(const std::vector<SurrogateValues>& surrogates, const SurrogateValues& observed,
                         SurrogateSignificance& result);

}  // namespace arflow
