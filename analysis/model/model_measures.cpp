/*
 * Gives each measure the name users ask for it by, the name of its output table and its formula
 * text, all held in one fixed table that both lookups search. It also computes the spectra of a
 * list of measures from one frequency response. SpectraOf fills its results in the caller's order
 * in a single pass and fills dDTF afterwards, so it can reuse the ffDTF and partial coherence
 * already computed in the same call.
 */
#include "analysis/model/model_measures.h"

#include <array>
#include <stdexcept>

#include "analysis/model/connectivity_measures.h"
#include "analysis/model/spectral_granger.h"

namespace arflow {

namespace {

// The order of these entries is the order ModelMeasureNames hands out. A ModelMeasure value with
// no entry here makes NameOf throw std::logic_error.
constexpr std::array<ModelMeasureName, 9> kNames{{
    {ModelMeasure::kPdc, "pdc", "PDC", "|Abar_ij|^2 / sum_k |Abar_kj|^2 (PDC, Baccala and Sameshima 2001)"},
    {ModelMeasure::kDtf, "dtf", "DTF", "|H_ij|^2 / sum_k |H_ik|^2 (DTF, Kaminski and Blinowska 1991)"},
    {ModelMeasure::kGeneralizedDtf, "gdtf", "gDTF",
     "Sigma_jj |H_ij|^2 / sum_k Sigma_kk |H_ik|^2 (generalized DTF, directed coherence)"},
    {ModelMeasure::kFullFrequencyDtf, "ffdtf", "ffDTF",
     "|H_ij(f)|^2 / sum_f sum_k |H_ik(f)|^2 over the computed frequencies (full-frequency DTF)"},
    {ModelMeasure::kDirectDtf, "ddtf", "dDTF",
     "ffDTF_ij x partial coherence_ij (direct DTF, Korzeniewska et al. 2003)"},
    {ModelMeasure::kCoherence, "coh", "Coh", "|S_ij|^2 / (S_ii S_jj), S = H Sigma H* (squared coherence)"},
    {ModelMeasure::kPartialCoherence, "pcoh", "pCoh",
     "|G_ij|^2 / (G_ii G_jj), G = Abar* Sigma^-1 Abar (squared partial coherence)"},
    {ModelMeasure::kSpectralGranger, "sgc", "sGC",
     "ln(S_ii / (S_ii - (Sigma_jj - Sigma_ij^2 / Sigma_ii) |H_ij|^2)) of the pair's own model (spectral Granger "
     "causality, Geweke 1982)"},
    {ModelMeasure::kConditionalGranger, "gc", "GC",
     "ln(Sigma~_ii / Sigma_ii), Sigma~ without the source's lags, with its Wald F test (conditional Granger "
     "causality)"},
}};

}  // namespace

std::span<const ModelMeasureName> ModelMeasureNames() { return kNames; }

const ModelMeasureName& NameOf(ModelMeasure measure) {
  for (const ModelMeasureName& name : kNames)
    if (name.measure == measure) return name;
  throw std::logic_error("a measure without a name");
}

std::optional<ModelMeasure> MeasureNamed(std::string_view name) {
  // The match is exact and compares only the lowercase name: "pdc" finds kPdc, while the table
  // name "PDC" gives nullopt.
  for (const ModelMeasureName& known : kNames)
    if (known.name == name) return known.measure;
  return std::nullopt;
}

std::vector<std::vector<double>> SpectraOf(std::span<const ModelMeasure> measures, const VarModel& model,
                                           const FrequencyResponse& response) {
  std::vector<std::vector<double>> spectra(measures.size());
  // Gives the slot of the first position in `measures` that holds `measure`, or null when the call
  // did not ask for it.
  const auto asked = [&](ModelMeasure measure) -> std::vector<double>* {
    for (std::size_t n = 0; n < measures.size(); ++n)
      if (measures[n] == measure) return &spectra[n];
    return nullptr;
  };
  // dDTF last, from the others where they were asked for.
  for (std::size_t n = 0; n < measures.size(); ++n) {
    std::vector<double>& values = spectra[n];
    switch (measures[n]) {
      case ModelMeasure::kPdc: values = PartialDirectedCoherence(response); break;
      case ModelMeasure::kDtf: values = DirectedTransferFunction(response); break;
      case ModelMeasure::kGeneralizedDtf: values = GeneralizedDirectedTransferFunction(response, model.sigma); break;
      case ModelMeasure::kFullFrequencyDtf: values = FullFrequencyDirectedTransferFunction(response); break;
      // Left empty in this pass because its inputs may come later in the list, as in {dDTF, ffDTF,
      // pCoh}; it is filled after the loop.
      case ModelMeasure::kDirectDtf: break;
      case ModelMeasure::kCoherence: values = Coherence(response, model.sigma); break;
      case ModelMeasure::kPartialCoherence: values = PartialCoherence(response, model.sigma); break;
      // Takes the model and the frequency count rather than `response`, because each pair is
      // fitted with its own model.
      case ModelMeasure::kSpectralGranger: values = SpectralGrangerCausality(model, response.n_freqs); break;
      case ModelMeasure::kConditionalGranger:
        // Throws even after earlier spectra were computed, so a list that includes
        // kConditionalGranger returns nothing.
        throw std::invalid_argument("conditional Granger causality is one value per pair, not a spectrum");
    }
  }
  if (std::vector<double>* ddtf = asked(ModelMeasure::kDirectDtf)) {
    const std::vector<double>* ffdtf = asked(ModelMeasure::kFullFrequencyDtf);
    // The results are reused only when ffDTF and partial coherence were both asked for; otherwise
    // dDTF is computed afresh from the response and sigma.
    const std::vector<double>* partial = asked(ModelMeasure::kPartialCoherence);
    *ddtf = ffdtf != nullptr && partial != nullptr ? DirectDirectedTransferFunction(*ffdtf, *partial)
                                                   : DirectDirectedTransferFunction(response, model.sigma);
  }
  return spectra;
}

}  // namespace arflow
