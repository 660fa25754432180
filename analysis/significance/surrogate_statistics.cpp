/*
 * Gathers what each surrogate's fit, and the data's, contributes to the surrogate test and reduces
 * it to thresholds and p-values. SurrogateValuesOf evaluates iCoh, gPDC and the further measures
 * of one model. SummarizeSurrogates then passes each statistic to Summarize, which at each point
 * compares the data's value with every surrogate's and takes SurrogateQuantile of them.
 */
#include "analysis/significance/surrogate_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "analysis/model/conditional_granger.h"
#include "analysis/model/frequency_response.h"

namespace arflow {

SurrogateValues SurrogateValuesOf(const VarModel& model, int32_t n_freqs, std::span<const ModelMeasure> measures) {
  SurrogateValues values;
  values.base = Measures(model, n_freqs);
  values.further.resize(measures.size());
  std::vector<ModelMeasure> spectral;
  for (std::size_t n = 0; n < measures.size(); ++n) {
    // Conditional Granger causality is computed directly, while the spectral measures are
    // collected so that one frequency response serves them all.
    if (measures[n] == ModelMeasure::kConditionalGranger) {
      values.further[n] = ConditionalGrangerCausality(model).strength;
    } else {
      spectral.push_back(measures[n]);
    }
  }
  if (spectral.empty()) return values;
  std::vector<std::vector<double>> spectra = SpectraOf(spectral, model, FrequencyResponseOf(model, n_freqs));
  // spectra follows the order of `spectral`, so next walks it in step with the non-Granger
  // measures and puts each back at its original index.
  std::size_t next = 0;
  for (std::size_t n = 0; n < measures.size(); ++n)
    if (measures[n] != ModelMeasure::kConditionalGranger) values.further[n] = std::move(spectra[next++]);
  return values;
}

double SurrogateQuantile(std::vector<double>& values, double level) {
  std::sort(values.begin(), values.end());
  // With 21 values and level 0.95, at = 19 and the result is values[19]. With 20 values, at =
  // 18.05, which lies 5% of the way from values[18] to values[19]. Level 1 clamps above to the
  // largest value.
  const double at = level * static_cast<double>(values.size() - 1);
  const std::size_t below = static_cast<std::size_t>(std::floor(at));
  const std::size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (at - static_cast<double>(below)) * (values[above] - values[below]);
}

namespace {

// The thresholds and p-values of one statistic, `of` giving its values in a
// surrogate's (or the data's) statistics.
template <typename Of>
void Summarize(const std::vector<SurrogateValues>& surrogates, const SurrogateValues& observed, Of of,
               int32_t series, const SurrogateSettings& settings, std::vector<double>& threshold,
               std::vector<double>& p) {
  const std::vector<double>& data = of(observed);
  const std::size_t points = data.size();
  const auto NV = static_cast<std::size_t>(series);
  threshold.assign(points, 0.0);
  p.assign(points, std::numeric_limits<double>::quiet_NaN());
  std::vector<double> column(surrogates.size());
  for (std::size_t at = 0; at < points; ++at) {
    // Element (t * NV + i) * NV + j of a spectrum, i * NV + j of a value per pair.
    if (at / NV % NV == at % NV) continue;
    int32_t above = 0;
    for (std::size_t s = 0; s < surrogates.size(); ++s) {
      column[s] = of(surrogates[s])[at];
      above += column[s] >= data[at];
    }
    // With 99 surrogates of which 4 reach the data's value, p = 5 / 100 = 0.05, and p is never 0.
    p[at] = (1.0 + above) / (static_cast<double>(surrogates.size()) + 1.0);
    threshold[at] = SurrogateQuantile(column, 1 - settings.alpha);
  }
}

}  // namespace

void SummarizeSurrogates(const std::vector<SurrogateValues>& surrogates, const SurrogateValues& observed,
                         SurrogateSignificance& result) {
  const SurrogateSettings& settings = result.settings;
  const int32_t NV = result.series;
  Summarize(
      surrogates, observed, [](const SurrogateValues& v) -> const std::vector<double>& { return v.base.icoh; }, NV,
      settings, result.icoh_threshold, result.icoh_p);
  Summarize(
      surrogates, observed, [](const SurrogateValues& v) -> const std::vector<double>& { return v.base.gpdc; }, NV,
      settings, result.gpdc_threshold, result.gpdc_p);
  result.measures.clear();
  for (std::size_t n = 0; n < settings.measures.size(); ++n) {
    SurrogateMeasureStatistics statistics;
    statistics.measure = settings.measures[n];
    Summarize(
        surrogates, observed, [n](const SurrogateValues& v) -> const std::vector<double>& { return v.further[n]; },
        NV, settings, statistics.threshold, statistics.p);
    result.measures.push_back(std::move(statistics));
  }
}

}  // namespace arflow
