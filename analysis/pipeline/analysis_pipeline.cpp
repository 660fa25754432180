#include "analysis/pipeline/analysis_pipeline.h"

#include <algorithm>
#include <exception>
#include <future>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "analysis/exact/model_refusal.h"
#include "analysis/exact/result_names.h"
#include "analysis/model/conditional_granger.h"
#include "analysis/model/fit.h"
#include "analysis/model/frequency_response.h"
#include "analysis/model/measures_at_zero.h"
#include "analysis/model/model_checks.h"
#include "analysis/pipeline/model_warnings.h"
#include "analysis/pipeline/result_writing.h"
#include "analysis/pipeline/series_names.h"
#include "analysis/results/connectivity_table_reader.h"
#include "analysis/results/frequency_zero.h"
#include "analysis/results/measure_tables.h"
#include "analysis/results/model_file_reader.h"
#include "analysis/results/spectra_csv.h"
#include "analysis/results/threshold_tables.h"
#include "analysis/significance/false_discovery.h"
#include "toolkit/freed_memory.h"
#include "toolkit/parallel_for.h"
#include "toolkit/result_batch.h"

namespace arflow {

namespace {

// From this NV·P on, the model's eigenvalues are found on a thread of their
// own while the files are written.
constexpr int32_t kStabilityAlongside = 64;

// Each step's share of the progress. The order table sweeps max_order lag
// blocks and the fit P of them, on like covariances; an order still to be
// chosen is taken as half the largest. The surrogates refit the model many
// times: they take most of what follows the table.
struct ProgressShares {
  double table = 0;
  double fit = 1;

  ProgressShares(int32_t max_order, std::optional<int32_t> order, bool surrogates) {
    if (max_order > 0) {
      const double fitted = order ? *order : std::max(1, max_order / 2);
      table = max_order / (max_order + fitted);
    }
    fit = surrogates ? 0.1 * (1 - table) : 1 - table;
  }
};

// The table's largest order: as asked, or the default, raised to a given
// order so that its place shows on the curves.
int32_t TableMaxOrder(const AnalysisRequest& request) {
  const int32_t NT = request.samples.NR;
  const int32_t NV = request.samples.NC;
  const Trials& trials = request.trials;
  if (request.order.max_order) return *request.order.max_order;
  // An order to choose must leave the spectra possible; a table beside a
  // given order only shows the criteria.
  if (!request.order.order) return DefaultMaxOrder(trials, NT, NV, request.n_freqs);
  return std::min(std::max(DefaultMaxOrder(trials, NT, NV), *request.order.order), LargestMaxOrder(trials, NT, NV));
}

SignificanceColumns CsvColumns(const AnalysisResult& result, const SignificanceRequest& request) {
  SignificanceColumns csv;
  if (result.asymptotic) {
    const MeasureStatistics &i = result.asymptotic->icoh, &g = result.asymptotic->gpdc;
    csv.series = result.asymptotic->series;
    csv.columns = {i.threshold, i.p_value, i.low, i.high, g.threshold, g.p_value, g.low, g.high};
  } else {
    const SurrogateSignificance& s = *result.surrogate;
    const std::vector<double> none(s.icoh_p.size(), std::numeric_limits<double>::quiet_NaN());
    csv.series = s.series;
    csv.columns = {s.icoh_threshold, s.icoh_p, none, none, s.gpdc_threshold, s.gpdc_p, none, none};
  }
  if (request.fdr) {
    csv.icoh_kept = BenjaminiHochberg(csv.columns[1], request.alpha).kept;
    csv.gpdc_kept = BenjaminiHochberg(csv.columns[5], request.alpha).kept;
  }
  return csv;
}

ThresholdTables ThresholdsOfResult(const AnalysisResult& result) {
  if (result.asymptotic) return ThresholdsOf(*result.asymptotic);
  const SurrogateSignificance& s = *result.surrogate;
  return {s.series, s.frequencies, s.icoh_threshold, s.gpdc_threshold};
}

// The significance of a further measure: PDC's asymptotic one, or each
// measure's from the surrogates.
struct FurtherSignificance {
  ModelMeasure measure;
  const std::vector<double>& threshold;
  const std::vector<double>& p;
};

std::vector<FurtherSignificance> FurtherSignificanceOf(const AnalysisResult& result) {
  std::vector<FurtherSignificance> further;
  if (result.asymptotic && !result.asymptotic->pdc.threshold.empty())
    further.push_back({ModelMeasure::kPdc, result.asymptotic->pdc.threshold, result.asymptotic->pdc.p_value});
  if (result.surrogate)
    for (const SurrogateMeasureStatistics& statistics : result.surrogate->measures)
      further.push_back({statistics.measure, statistics.threshold, statistics.p});
  return further;
}

// The measures beyond iCoh and gPDC that a request gives, in the order of
// ModelMeasureNames: the spectral ones only with frequencies.
std::vector<ModelMeasure> FurtherMeasuresOf(const AnalysisRequest& request) {
  std::vector<ModelMeasure> measures;
  for (const ModelMeasureName& name : ModelMeasureNames()) {
    if (std::find(request.measures.begin(), request.measures.end(), name.measure) == request.measures.end()) continue;
    if (name.measure == ModelMeasure::kConditionalGranger || request.n_freqs > 0) measures.push_back(name.measure);
  }
  return measures;
}

// The tidy table of both spectra from the tables just written, with the
// model's values at frequency zero where they hold 0; the further measures'
// columns, then for each with significance its threshold, p-value and, with
// `fdr`, what survives Benjamini-Hochberg at `alpha`.
void WriteCsv(const std::string& base, const SignificanceColumns* significance, const SeriesLabels& labels,
              const std::vector<MeasureSpectrum>& spectra, const std::vector<FurtherSignificance>& further, bool fdr,
              double alpha, const RunObserver& observer) {
  const std::string path = ReplaceExtension(base, kSpectraCsvSuffix);
  ConnectivityTable icoh = ReadConnectivityTable(ReplaceExtension(base, kICohTableSuffix));
  ConnectivityTable gpdc = ReadConnectivityTable(ReplaceExtension(base, kGPDCTableSuffix));
  SetFrequencyZero(ModelMeasuresAtZero(ReadModelFile(ReplaceExtension(base, kModelFileSuffix))), &icoh, &gpdc);
  std::vector<MeasureColumn> columns;
  for (const MeasureSpectrum& spectrum : spectra)
    columns.push_back({std::string(NameOf(spectrum.measure).name), &spectrum.values});
  std::vector<std::vector<bool>> kept;
  kept.reserve(further.size());
  for (const FurtherSignificance& measure : further) {
    if (measure.measure == ModelMeasure::kConditionalGranger) continue;
    const std::string name(NameOf(measure.measure).name);
    columns.push_back({name + "_threshold", &measure.threshold});
    columns.push_back({name + "_p", &measure.p});
    if (fdr) {
      kept.push_back(BenjaminiHochberg(measure.p, alpha).kept);
      columns.push_back({name + "_fdr", nullptr, &kept.back()});
    }
  }
  WriteSpectraCsv(path, icoh, gpdc, significance, labels, columns);
  observer.Written(path);
}

// The tables of the measures beyond iCoh and gPDC, in the order of the record.
void WriteMeasureTables(const std::string& base, const AnalysisResult& result, int32_t n_freqs,
                        const RunObserver& observer) {
  const int32_t NV = result.model->series;
  for (const MeasureRecord& measure : result.record.measures) {
    const ModelMeasure m = *MeasureNamed(measure.name);
    const std::string path = ReplaceExtension(base, MeasureTableSuffix(m));
    if (m == ModelMeasure::kConditionalGranger) {
      WriteGrangerTable(path, *result.record.granger);
    } else {
      for (const MeasureSpectrum& spectrum : result.spectra)
        if (spectrum.measure == m) WriteMeasureTable(path, NV, n_freqs, spectrum.values);
    }
    observer.Written(path);
  }
}

// The measures asked for, in the order of ModelMeasureNames; from the model
// while it still holds its samples and lagged covariance.
void ComputeMeasures(const AnalysisRequest& request, AnalysisResult& result) {
  const VarModel& model = *result.model;
  std::vector<ModelMeasure> spectral;
  for (const ModelMeasure measure : FurtherMeasuresOf(request)) {
    if (measure == ModelMeasure::kConditionalGranger) {
      result.record.granger = ConditionalGrangerCausality(model);
      if (const SurrogateMeasureStatistics* surrogates = result.surrogate ? result.surrogate->Find(measure) : nullptr)
        result.record.granger_surrogates = GrangerSurrogateRecord{surrogates->threshold, surrogates->p};
    } else {
      spectral.push_back(measure);
    }
    const ModelMeasureName& name = NameOf(measure);
    result.record.measures.push_back({std::string(name.name), std::string(name.formula)});
  }
  if (spectral.empty()) return;
  std::vector<std::vector<double>> spectra = SpectraOf(spectral, model, FrequencyResponseOf(model, request.n_freqs));
  for (std::size_t n = 0; n < spectral.size(); ++n) result.spectra.push_back({spectral[n], std::move(spectra[n])});
}

// A large model's eigenvalues on a thread of their own from the fit on, when
// the run may use more than one; none (an invalid future) otherwise.
std::future<Stability> StabilityAhead(const VarModel& model, EigenvalueList list) {
  if (ThreadLimit() < 2 || model.series * model.order < kStabilityAlongside) return {};
  try {
    return std::async(std::launch::async, [&model, list] { return CheckStability(model, list); });
  } catch (const std::system_error&) {
    return {};
  }
}

void WriteOutputs(const AnalysisRequest& request, AnalysisResult& result, std::future<Stability>& stability_ahead) {
  const OutputRequest& outputs = request.outputs;
  const VarModel& model = *result.model;
  RunObserver observer = request.observer;
  observer.written = [&result](const std::string& path) { result.written.push_back(path); };
  const SeriesLabels labels{request.source.channels, request.source.sampling_rate_hz, request.source.units};
  // The further measures' significance: PDC's asymptotic, or the surrogates'.
  const std::vector<FurtherSignificance> further = FurtherSignificanceOf(result);
  WriteAllOrNothing([&] {
    // The record is named where it always was, after the tables.
    std::size_t record_listed_at = 0;
    // The further files' copy, taken before the stability is found alongside.
    const ModelRecord record_so_far = outputs.more ? result.record : ModelRecord{};
    const auto stability = [&] {
      if (request.checks && !result.record.stability) {
        result.record.stability =
            stability_ahead.valid() ? stability_ahead.get() : CheckStability(model, request.eigenvalues);
      }
    };
    const auto files = [&] {
      WriteResults(outputs.base, model, request.n_freqs, observer);
      if (request.significance) WriteThresholdTables(outputs.base, ThresholdsOfResult(result), observer.written);
      for (const FurtherSignificance& measure : further) {
        const std::string path = ReplaceExtension(outputs.base, MeasureThresholdSuffix(measure.measure));
        if (measure.measure == ModelMeasure::kConditionalGranger) {
          WriteGrangerThresholdTable(path, model.series, measure.threshold, measure.p);
        } else {
          WriteMeasureTable(path, model.series, request.n_freqs, measure.threshold);
        }
        observer.Written(path);
      }
      WriteMeasureTables(outputs.base, result, request.n_freqs, observer);
      record_listed_at = result.written.size();
      if (outputs.csv) {
        if (request.significance) {
          const SignificanceColumns columns = CsvColumns(result, *request.significance);
          WriteCsv(outputs.base, &columns, labels, result.spectra, further, request.significance->fdr,
                   request.significance->alpha, observer);
        } else {
          WriteCsv(outputs.base, nullptr, labels, result.spectra, {}, false, 0, observer);
        }
      }
      if (outputs.more) outputs.more(outputs.base, record_so_far, observer.written);
      // The record names every other file of the set by its content: their
      // digests, while the eigenvalues may still be found alongside.
      if (outputs.record) result.record.run = FilesOfRun(ResultBatch::OfThisThread()->id(), result.written);
    };
    // A small model's eigenvalues take less time than a thread's start.
    if (stability_ahead.valid()) {
      files();
      stability();
    } else if (model.series * model.order >= kStabilityAlongside) {
      RunAlongside(stability, files);
    } else {
      stability();
      files();
    }
    // The stability found alongside may add its warning.
    result.record.warnings = WarningsOf(result.record, !request.order.order);
    if (!outputs.record) return;
    // Last, so that it names every other file of the set.
    const std::string record_path = ReplaceExtension(outputs.base, kModelRecordSuffix);
    WriteModelRecord(record_path, result.record);
    result.written.insert(result.written.begin() + static_cast<std::ptrdiff_t>(record_listed_at), record_path);
  });
  for (const std::string& path : result.written)
    if (request.observer.written) request.observer.written(path);
}

void ComputeSignificance(const AnalysisRequest& request, const RunProgress& progress, AnalysisResult& result) {
  const SignificanceRequest& asked = *request.significance;
  const VarModel& model = *result.model;
  if (asked.method == SignificanceMethod::kSurrogate) {
    SurrogateSettings settings;
    settings.order = model.order;
    settings.n_freqs = request.n_freqs;
    settings.alpha = asked.alpha;
    settings.surrogates = asked.surrogates;
    settings.seed = asked.seed;
    settings.method = request.method;
    settings.measures = FurtherMeasuresOf(request);
    settings.trials = model.fit.trials;
    result.surrogate = SurrogateThresholds(*model.fit.centred_samples, settings, progress);
    result.record.significance = RecordOfSignificance(*result.surrogate, asked.fdr);
  } else {
    const bool with_pdc =
        std::find(request.measures.begin(), request.measures.end(), ModelMeasure::kPdc) != request.measures.end();
    result.asymptotic = AsymptoticSignificance(model, request.n_freqs, asked.alpha, with_pdc);
    result.record.significance = RecordOfSignificance(*result.asymptotic, asked.fdr);
  }
}

// Below this many products of the lagged covariance, NT (NV (P+1))^2, a run
// of one fit is quicker on its caller's thread alone: 5 series at order 3
// over 10,000 samples took 22 ms on 8 cores and 19 ms on one by --fast, 25
// and 21 ms by the exact path; over 40,000 samples (1.6e7 products) and 8
// series at order 5 over 10,000 (2.3e7), one thread was as quick.
constexpr double kThreadedProducts = 3.2e7;

// A run of one given order, no order table and no surrogates, whose fit is
// that small.
bool IsSmallRun(const AnalysisRequest& request) {
  if (!request.order.order || request.order.table_for_given_order) return false;
  if (request.significance && request.significance->method == SignificanceMethod::kSurrogate) return false;
  const double lagged = static_cast<double>(request.samples.NC) * (*request.order.order + 1);
  return static_cast<double>(request.samples.NR) * lagged * lagged < kThreadedProducts;
}

AnalysisResult RunWithSeriesNumbers(AnalysisRequest request) {
  std::optional<ThreadLimitScope> small_run;
  if (IsSmallRun(request)) small_run.emplace(1);
  const int32_t NT = request.samples.NR;
  const int32_t NV = request.samples.NC;
  const bool writing = !request.outputs.base.empty();
  const bool table = !request.order.order || request.order.table_for_given_order;
  const int32_t max_order = table ? TableMaxOrder(request) : 0;
  const ProgressShares shares(max_order, request.order.order,
                              request.significance && request.significance->method == SignificanceMethod::kSurrogate);
  const RunProgress& progress = request.observer.progress;
  // A failure that the caller takes as a note, or else throws on.
  const auto fail = [&request](AnalysisResult& result, const std::string& what, const std::exception& error) {
    if (!request.notes_for_failures) throw;
    result.notes.push_back(what + WithChannelNames(error.what(), request.source.channels));
  };

  AnalysisResult result;
  ModelRecord& record = result.record;
  record.input = request.input;
  record.series = NV;
  record.samples = NT;
  record.order = request.order.order.value_or(0);
  record.arflow_version = ArflowVersion();

  std::optional<OrderSelectionRecord> selection;
  if (table) {
    try {
      if (max_order < 1) {
        throw std::invalid_argument(std::to_string(NT) + " samples of " + std::to_string(NV) +
                                    " series allow no order.");
      }
      OrderSelectionRecord chosen;
      chosen.criterion = request.order.criterion;
      chosen.table = SelectOrder(request.samples, max_order, request.method, SliceProgress(progress, 0, shares.table),
                                 request.trials);
      if (chosen.table.rows.empty()) throw std::invalid_argument(chosen.table.stopped);
      selection = std::move(chosen);
    } catch (const std::exception& error) {
      if (!request.order.order) throw;
      fail(result, "No order table: ", error);
    }
  }
  const int32_t order = request.order.order.value_or(selection ? selection->table.Chosen(selection->criterion) : 0);
  record.order = order;

  try {
    // The lagged covariance's inverse where a measure of the run needs it,
    // or the model is the caller's (a run that writes no files).
    const bool granger = std::find(request.measures.begin(), request.measures.end(),
                                   ModelMeasure::kConditionalGranger) != request.measures.end();
    result.model = Fit(std::move(request.samples), order,
                       {request.method, SliceProgress(progress, shares.table, shares.fit), request.observer.step,
                        request.trials, request.significance.has_value() || granger || !writing});
  } catch (const std::exception& error) {
    record.order_selection = std::move(selection);
    fail(result, "No model of order " + std::to_string(order) + ": ", error);
    if (progress) progress(1);
    return result;
  }
  VarModel& model = *result.model;
  model.channels = request.source.channels;
  model.sampling_rate_hz = request.source.sampling_rate_hz;

  // The checks come before any file, so that a refused test writes nothing;
  // the stability, which refuses nothing, is found beside the checks, the
  // significance and the files (a large model's eigenvalues take longer than
  // they), unless a warning of it would refuse them. The model isn't
  // changed while it is found but for the samples and lag products let go.
  std::future<Stability> stability_ahead;
  if (request.checks && writing && !request.strict) stability_ahead = StabilityAhead(model, request.eigenvalues);
  if (request.checks) {
    record = RecordOfFit(request.input, model, request.whiteness_lags);
    if (!writing || request.strict) record.stability = CheckStability(model, request.eigenvalues);
  }
  record.order_selection = std::move(selection);
  record.source = request.source;
  if (record.source.samples == 0) record.source.samples = NT;
  record.trials = TrialsRecordOf(request.trials, NT);
  record.warnings = WarningsOf(record, !request.order.order);
  const auto tell_warnings = [&request, &record] {
    if (request.warn)
      for (const ModelWarning& warning : record.warnings) request.warn(warning);
  };
  if (request.strict && !record.warnings.empty()) {
    tell_warnings();
    throw ModelRefusal("--strict refuses a model with warnings: nothing is written");
  }

  if (request.significance) {
    try {
      ComputeSignificance(request, SliceProgress(progress, shares.table + shares.fit, 1 - shares.table - shares.fit),
                          result);
    } catch (const std::exception& error) {
      fail(result, "No thresholds: ", error);
    }
  }
  if (!request.measures.empty()) {
    try {
      ComputeMeasures(request, result);
    } catch (const std::exception& error) {
      result.spectra.clear();
      result.record.measures.clear();
      result.record.granger.reset();
      result.record.granger_surrogates.reset();
      fail(result, "No further measures: ", error);
    }
  }
  if (progress) progress(1);
  if (!writing) {
    tell_warnings();
    return result;
  }

  // Nothing after this reads the samples: their memory goes to the transfer
  // matrices, so that a long recording's run needs little more than the
  // samples themselves.
  if (!request.keep_samples) model.fit.centred_samples.reset();
  model.fit.lag_products.reset();
  ReturnFreedMemory();
  WriteOutputs(request, result, stability_ahead);
  tell_warnings();
  return result;
}

}  // namespace

AnalysisResult RunAnalysis(AnalysisRequest request) {
  // The fit and its checks speak of series by number; what leaves the run
  // names their channels too.
  const std::vector<std::string> channels = request.source.channels;
  try {
    return RunWithSeriesNumbers(std::move(request));
  } catch (...) {
    RethrowWithChannelNames(channels);
  }
}

}  // namespace arflow
