#pragma once

// NAME-model.json: the record of one run beyond its three result files, one
// JSON object that R (jsonlite) and pandas read. Every key is documented in
// the README under "The model record".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/model/conditional_granger.h"
#include "analysis/model/model_checks.h"
#include "analysis/model/order_selection.h"
#include "analysis/significance/significance.h"
#include "analysis/significance/surrogates.h"
#include "toolkit/file_digest.h"
#include "toolkit/recording.h"

namespace arflow {

inline constexpr std::string_view kModelRecordSuffix = "-model.json";

struct OrderSelectionRecord {
  OrderTable table;
  Criterion criterion = Criterion::kAic;  // the one that chose the order
};

// What the thresholds of a run rest on.
struct FalseDiscoveryRecord {
  int64_t tested = 0;
  int64_t discoveries = 0;
  double p_cutoff = 0;
};

struct SignificanceRecord {
  std::string method;             // "asymptotic" or "surrogate"
  double alpha = 0;
  std::optional<int32_t> surrogates;  // with the surrogates
  std::optional<uint64_t> seed;       // with the surrogates
  // With --fdr: Benjamini-Hochberg at level alpha over all pairs and
  // frequencies of each measure.
  std::optional<FalseDiscoveryRecord> icoh_fdr;
  std::optional<FalseDiscoveryRecord> gpdc_fdr;
  // The same of each further spectral measure with p-values (PDC's
  // asymptotic ones, each measure's from the surrogates), by its name, in
  // the order of ModelMeasureNames.
  std::vector<std::pair<std::string, FalseDiscoveryRecord>> further_fdr;
};

// The run that wrote a record and the other files it wrote beside it, so that
// a reader can tell that a set's files belong together.
struct RunFiles {
  std::string id;
  // Each file by its name in the record's folder.
  std::vector<std::pair<std::string, FileDigest>> files;

  // The digest recorded for the file at `path` (compared by name), or none.
  const FileDigest* Find(const std::string& path) const;
};

// Conditional Granger causality from the surrogates: the threshold of each
// strength ln(Σ̃_ii / Σ_ii) and its p-value among them, element i * NV + j,
// NaN on the diagonal.
struct GrangerSurrogateRecord {
  std::vector<double> threshold;
  std::vector<double> p_value;
};

// A measure beyond iCoh and gPDC that the run computed.
struct MeasureRecord {
  std::string name;     // as asked for: "pdc"
  std::string formula;  // its formula and reference
};

// What a run goes on despite: a code that a program tests ("unstable", ...;
// analysis/pipeline/model_warnings.h lists them) and the sentence for the
// user, with what to do.
struct ModelWarning {
  std::string code;
  std::string message;

  bool operator==(const ModelWarning&) const = default;
};

struct ModelRecord {
  std::string input;  // the sample file as given
  int32_t series = 0;
  int32_t samples = 0;
  int32_t order = 0;
  std::string arflow_version;
  std::optional<OrderSelectionRecord> order_selection;  // with --order auto
  std::optional<Stability> stability;
  std::optional<Whiteness> whiteness;  // absent when too few residuals
  std::vector<double> explained_variance;
  // The channels (empty for plain text), the rate and the window read.
  SampleSource source;
  std::optional<SignificanceRecord> significance;  // with --significance
  // With --measures beyond icoh,gpdc: those measures, in the order of their
  // files; and with gc among them its values. Empty: the key is left out.
  std::vector<MeasureRecord> measures;
  std::optional<GrangerCausality> granger;
  // With gc among the measures and --significance surrogate.
  std::optional<GrangerSurrogateRecord> granger_surrogates;
  std::optional<RunFiles> run;  // absent in records of earlier versions
  // The fit that made the model, "exact" or "fast", and the fast fit's
  // estimate of the relative error of its coefficients.
  std::string fit = "exact";
  std::optional<double> fit_error_estimate;
  std::vector<ModelWarning> warnings;
};

// The record of a fitted model with its checks: stability, whiteness at
// `whiteness_lags` and the explained variance. With whiteness_lags 0 the
// test runs at DefaultWhitenessLags when the model has residuals enough for
// it, and is left out otherwise; any other number that the test refuses
// throws std::invalid_argument.
ModelRecord RecordOfModel(const std::string& input, const VarModel& model, int32_t whiteness_lags = 0);

// The same record without its stability, for a caller that finds the
// eigenvalues, the longest of the checks for a large model, while it writes
// the result files.
ModelRecord RecordOfFit(const std::string& input, const VarModel& model, int32_t whiteness_lags = 0);

// What a record says of asymptotic significance: its level, and with `fdr`
// the Benjamini-Hochberg discoveries of each measure at that level.
SignificanceRecord RecordOfSignificance(const Significance& significance, bool fdr);
// The same of surrogate thresholds, with their number and seed.
SignificanceRecord RecordOfSignificance(const SurrogateSignificance& significance, bool fdr);

// The run `id` and the digests of the result files at `paths`, read where
// this thread's uncommitted batch holds them (ReadablePath). Throws FileError.
RunFiles FilesOfRun(const std::string& id, const std::vector<std::string>& paths);

// The JSON text, indented by two blanks, keys in the order of the README.
std::string ModelRecordText(const ModelRecord& record);

// Writes the record through the result file writer; throws FileError.
void WriteModelRecord(const std::string& path, const ModelRecord& record);

// Reads a record back; throws std::runtime_error naming the file and what is
// wrong when it is not a record that arflow wrote.
ModelRecord ReadModelRecord(const std::string& path);

// The arflow version that records carry.
std::string ArflowVersion();

}  // namespace arflow
