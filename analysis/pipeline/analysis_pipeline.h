#pragma once

// RunAnalysis: one analysis from prepared samples to its outputs, for every
// front end. The command line, the window's run, the viewer's own
// computation and Python all go through it, each asking for what it needs:
// the order table, the fit, the checks and the record, the significance, and
// the all-or-nothing write of the result files, the threshold tables, the
// CSV, any further file of the set and the record.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/exact/run_observer.h"
#include "analysis/model/model_checks.h"
#include "analysis/model/model_measures.h"
#include "analysis/model/order_selection.h"
#include "analysis/model/var_model.h"
#include "analysis/results/model_record.h"
#include "analysis/significance/significance.h"
#include "analysis/significance/surrogates.h"
#include "toolkit/containers.h"
#include "toolkit/recording.h"

namespace arflow {

struct OrderRequest {
  // None: the order the criterion chooses from the order table.
  std::optional<int32_t> order;
  // The table's largest order; none: DefaultMaxOrder for the samples and the
  // request's n_freqs.
  std::optional<int32_t> max_order;
  Criterion criterion = Criterion::kAic;
  // The table also for a given order, so that its place shows on the curves.
  bool table_for_given_order = false;
};

enum class SignificanceMethod { kAsymptotic, kSurrogate };

struct SignificanceRequest {
  SignificanceMethod method = SignificanceMethod::kAsymptotic;
  double alpha = 0.01;
  int32_t surrogates = 100;  // with kSurrogate
  uint64_t seed = 1;         // with kSurrogate
  bool fdr = false;          // Benjamini-Hochberg over every pair and frequency
};

// Where the results go and which of them.
struct OutputRequest {
  // The path the result names are made from (ReplaceExtension); empty: no
  // file is written.
  std::string base;
  bool record = true;  // NAME-model.json, last, naming the files of its set
  bool csv = false;    // NAME-spectra.csv
  // Further files of the set (the pictures), written after the others and
  // before the record, each handed to `written` once complete. `record` is
  // this run's, without its stability and its run files, which come later:
  // the record on disc is still the earlier run's, if any.
  std::function<void(const std::string& base, const ModelRecord& record,
                     const std::function<void(const std::string&)>& written)>
      more;
};

struct AnalysisRequest {
  std::string input;  // the sample file as given, for the record
  Matrix samples;     // NT x NV, taken over and centred
  // The trials that the samples hold, one after another, and how they are
  // demeaned (analysis/exact/trials.h): one model pooled over them, and
  // every step after it on the trials. No lengths: one recording.
  Trials trials;
  SampleSource source;
  OrderRequest order;
  FitMethod method = FitMethod::kExact;
  // The frequencies of the tables; 0: no spectra, only the model.
  int32_t n_freqs = 0;
  // The model's checks and its record: stability, whiteness (at
  // whiteness_lags, 0 for the default) and explained variance.
  bool checks = true;
  int32_t whiteness_lags = 0;
  // The eigenvalues the record lists (analysis/model/model_checks.h).
  EigenvalueList eigenvalues = EigenvalueList::kLargest;
  std::optional<SignificanceRequest> significance;
  // The measures beyond iCoh and gPDC, each once: their spectra at n_freqs
  // (or conditional Granger causality), each a table of the set, a CSV
  // column and an entry of the record.
  std::vector<ModelMeasure> measures;
  OutputRequest outputs;
  RunObserver observer;
  // Told each warning of the run (analysis/pipeline/model_warnings.h), once
  // the record's are known: after the files, or before refusing them.
  std::function<void(const ModelWarning& warning)> warn;
  // A model with a warning is refused (ModelRefusal) before any file is
  // written; its stability is then found before the files.
  bool strict = false;
  // The centred samples stay in result.model (fit.centred_samples) for the
  // caller, rather than going before the files are written.
  bool keep_samples = false;
  // A failure of the order table, the fit or the significance becomes a
  // note, and the other parts stand; otherwise it is thrown.
  bool notes_for_failures = false;
};

struct MeasureSpectrum {
  ModelMeasure measure;
  std::vector<double> values;  // in the layout of the measures (analysis/model/model_measures.h)
};

struct AnalysisResult {
  // The model; its fit.lag_covariance_inverse is kept where the run's
  // significance or conditional Granger causality needed it, or the run
  // wrote no files (the model is the caller's), and is empty otherwise.
  std::optional<VarModel> model;
  std::vector<MeasureSpectrum> spectra;  // the spectral measures asked for; conditional GC is in the record
  ModelRecord record;
  std::optional<Significance> asymptotic;
  std::optional<SurrogateSignificance> surrogate;
  std::vector<std::string> written;  // every file of the set, the record among them
  std::vector<std::string> notes;    // with notes_for_failures: what could not be computed and why
};

// The warnings are in result.record.warnings. Throws what each step throws:
// std::invalid_argument for an order, a largest order or a significance that
// is refused, what a measure's function throws, the fit's refusals
// (ModelRefusal) and faults, ModelRefusal with `strict` for a model with
// warnings, FileError when a file can't be written (then none of the set
// is put in place); with notes_for_failures only what the observer throws.
AnalysisResult RunAnalysis(AnalysisRequest request);

}  // namespace arflow
