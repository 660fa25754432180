#pragma once

// The measures a model can give beside iCoh and gPDC, by the names the user
// asks for them with (arflow-cli --measures, Python), the name of the table
// each is written to, and the name of its formula for the record.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/model/frequency_response.h"
#include "analysis/model/var_model.h"

namespace arflow {

enum class ModelMeasure {
  kPdc,
  kDtf,
  kGeneralizedDtf,
  kFullFrequencyDtf,
  kDirectDtf,
  kCoherence,
  kPartialCoherence,
  kSpectralGranger,
  kConditionalGranger,  // one value per pair, not a spectrum
};

struct ModelMeasureName {
  ModelMeasure measure;
  std::string_view name;     // as asked for: "pdc"
  std::string_view table;    // of the file NAME-<table>.txt and of the CSV column: "PDC"
  std::string_view formula;  // for the record
};

// Every measure, in the order of its files, its CSV columns and the record.
std::span<const ModelMeasureName> ModelMeasureNames();

const ModelMeasureName& NameOf(ModelMeasure measure);

// The measure asked for by `name`; none for another name.
std::optional<ModelMeasure> MeasureNamed(std::string_view name);

// The spectra of `measures` (kConditionalGranger not among them) at the
// frequencies of `response`, which is that of `model`, in the order given,
// each in the layout of the response: element (t * NV + i) * NV + j the
// influence of series j on series i. dDTF reuses the ffDTF and the partial
// coherence of the same call. Throws what the measures' functions throw.
std::vector<std::vector<double>> SpectraOf(std::span<const ModelMeasure> measures, const VarModel& model,
                                           const FrequencyResponse& response);

}  // namespace arflow
