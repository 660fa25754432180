/*
 * Fits one VAR model per sliding window at a single order, which is either given or chosen once on
 * the whole record through RunAnalysis with the fast fit. Each window's model gives iCoh, gPDC,
 * any further spectral measures and, on request, asymptotic thresholds and p-values. Windows are
 * analysed in parallel batches while the previous batch is delivered on another thread: written to
 * NetCDF files, fed to streaming false discovery counts and summed into the windows record. The
 * record, warnings, strict refusal, further files and record file follow, all inside
 * WriteAllOrNothing when a base path is given.
 */
#include "analysis/pipeline/window_analysis.h"

#include <algorithm>
#include <cstdio>
#include <list>
#include <optional>
#include <stdexcept>
#include <utility>

#include "analysis/exact/mvar_fit.h"
#include "analysis/exact/result_names.h"
#include "analysis/model/companion_eigenvalues.h"
#include "analysis/model/fit.h"
#include "analysis/model/frequency_response.h"
#include "analysis/model/order_selection.h"
#include "analysis/model/transfer_function.h"
#include "analysis/model/window_fits.h"
#include "analysis/pipeline/window_warnings.h"
#include "analysis/results/connectivity_netcdf.h"
#include "analysis/results/window_models_netcdf.h"
#include "analysis/significance/significance.h"
#include "analysis/significance/streamed_false_discovery.h"
#include "toolkit/column_statistics.h"
#include "toolkit/parallel_for.h"
#include "toolkit/result_batch.h"

namespace arflow {

namespace {

// Windows analysed together: four for every core, so that the cores idle
// little at the end of a batch (49 windows over 100 trials took 0.36 s in
// batches of two for each core, 0.35 s in batches of four), few enough that
// their spectra stay small beside the samples.
int32_t WindowsPerBatch() { return std::clamp(4 * ThreadLimit(), 1, 64); }

// The window's first sample, offset by the source's first_sample, in seconds where the rate is
// known. Example: first_sample 1000, first 500 and 250 Hz give "6 s".
std::string PlaceText(const SampleSource& source, int64_t first) {
  char text[48];
  if (source.sampling_rate_hz) {
    std::snprintf(text, sizeof text, "%.6g s", static_cast<double>(source.first_sample + first) / *source.sampling_rate_hz);
  } else {
    std::snprintf(text, sizeof text, "sample %lld", static_cast<long long>(source.first_sample + first));
  }
  return text;
}

// The series' names in the files: the channels, or "1", "2", ... as the
// tables number the series.
std::vector<std::string> SeriesNames(const SampleSource& source, int32_t NV) {
  // The channels are used only when their count matches NV; otherwise the series are numbered from
  // "1".
  if (static_cast<int32_t>(source.channels.size()) == NV) return source.channels;
  std::vector<std::string> names;
  for (int32_t j = 1; j <= NV; ++j) names.push_back(std::to_string(j));
  return names;
}

// Hz where the rate is known, else cycles per sample.
std::vector<double> Frequencies(const SampleSource& source, int32_t n_freqs) {
  std::vector<double> freqs(n_freqs);
  for (int32_t t = 0; t < n_freqs; ++t) {
    // cycles = t / (2 n_freqs), so the frequencies lie in [0, 0.5). Example: n_freqs 4 gives 0,
    // 0.125, 0.25 and 0.375, which at 200 Hz are 0, 25, 50 and 75 Hz.
    const double cycles = static_cast<double>(t) / (2.0 * n_freqs);
    freqs[t] = source.sampling_rate_hz ? cycles * *source.sampling_rate_hz : cycles;
  }
  return freqs;
}

// `selection` stays empty when the order was given rather than chosen.
struct Order {
  int32_t order = 0;
  std::optional<OrderSelectionRecord> selection;
};

// The order of every window: given, or chosen once on the whole record by
// the pipeline's own order table, among the orders that a window can hold
// (NV (P+1) + P samples, or over trials NV (P+1) lagged observations) unless
// the largest is given.
Order OrderOf(const WindowAnalysisRequest& request, const RunProgress& progress) {
  // A given order skips the order table altogether.
  if (request.order.order) return {*request.order.order, std::nullopt};
  const int32_t NT = request.samples.NR;
  const int32_t NV = request.samples.NC;
  AnalysisRequest whole;
  whole.input = request.input;
  // A copy, because RunAnalysis takes its samples over and centres them, while the windows still
  // need request.samples.
  whole.samples = CopyOf(request.samples);
  whole.source = request.source;
  whole.trials = request.trials;
  whole.order = request.order;
  // T trials' windows of L samples hold NV (P+1) lagged observations while
  // T (L - P) >= NV (P + 1).
  const int64_t T = TrialCount(request.trials);
  // From T (L − P) >= NV (P + 1): P <= (T L − NV) / (T + NV), rounded down. Example: one trial, L
  // = 200 and NV = 4 give (200 − 4) / 5 = 39.
  const int32_t window_allows = static_cast<int32_t>((T * request.length - NV) / (T + NV));
  // Only when no largest order is given and a window can hold at least order 1; otherwise
  // RunAnalysis's own default applies.
  if (!whole.order.max_order && window_allows >= 1) {
    whole.order.max_order = std::min(DefaultMaxOrder(request.trials, NT, NV, request.n_freqs), window_allows);
  }
  // Only the order is wanted here, so the fast fit and no checks.
  whole.method = FitMethod::kFast;
  whole.n_freqs = request.n_freqs;
  whole.checks = false;
  whole.observer.progress = progress;
  AnalysisResult chosen = RunAnalysis(std::move(whole));
  return {chosen.record.order, std::move(chosen.record.order_selection)};
}

// Rows read at a time for the means of a record read piece by piece.
constexpr int32_t kRowsPerPiece = 4096;

// The column means of the stream's record, read through once.
std::vector<long double> MeansOf(SampleStream& stream) {
  // Restarts first so the means cover the whole record, reading 4096 rows at a time with a shorter
  // last piece: 10000 rows are read as 4096, 4096 and 1808.
  ColumnMeans means(stream.columns());
  stream.Restart();
  for (int32_t read = 0; read < stream.rows();) {
    const int32_t count = std::min(kRowsPerPiece, stream.rows() - read);
    Matrix piece;
    stream.ReadNext(count, piece);
    means.Add(piece);
    read += count;
  }
  return means.Means();
}

// A SweepFailure of the window's fit becomes a ModelRefusal naming the window's place and its
// number counted from 1.
WindowResult AnalyseWindow(const WindowSums& sums, const WindowPlan& plan, int32_t w,
                           const WindowAnalysisRequest& request, const SampleSource& timing) {
  WindowResult result;
  result.index = w;
  result.first_sample = plan.First(w);
  result.centre = WindowCentre(timing, result.first_sample, plan.length);
  try {
    result.model = sums.Fit(w, request.significance.has_value());
  } catch (const SweepFailure& failure) {
    throw ModelRefusal("the window from " + PlaceText(timing, result.first_sample) +
                       " (window " + std::to_string(w + 1) + "): " + failure.ExplanationFirst());
  }
  result.model.channels = request.source.channels;
  result.model.sampling_rate_hz = request.source.sampling_rate_hz;
  // Kept for the models file and for counting unstable windows when the window is delivered.
  result.largest_modulus = LargestCompanionModulus(result.model);
  MeasureValues measures = Measures(result.model, request.n_freqs);
  result.icoh = std::move(measures.icoh);
  result.gpdc = std::move(measures.gpdc);
  if (!request.measures.empty()) {
    // Further spectra only when measures were asked for, from the window model's frequency
    // response.
    result.measures = SpectraOf(request.measures, result.model, FrequencyResponseOf(result.model, request.n_freqs));
  }
  if (request.significance) {
    // Per-window thresholds and p-values at the request's alpha; their false discovery counts are
    // gathered later across all windows.
    Significance significance = AsymptoticSignificance(result.model, request.n_freqs, request.significance->alpha);
    result.icoh_threshold = std::move(significance.icoh.threshold);
    result.icoh_p = std::move(significance.icoh.p_value);
    result.gpdc_threshold = std::move(significance.gpdc.threshold);
    result.gpdc_p = std::move(significance.gpdc.p_value);
  }
  return result;
}

// The files of the run, open while the windows are written.
struct WindowFiles {
  std::optional<ConnectivityNetcdf> icoh, gpdc, icoh_threshold, gpdc_threshold, icoh_p, gpdc_p;
  // Those of the request's measures, in its order (a list: a file stays where it is opened).
  std::list<std::optional<ConnectivityNetcdf>> measures;
  std::optional<WindowModelsNetcdf> models;
  std::vector<std::string> paths;  // in the order they are listed

  // Opens every file before any window is written, sharing one layout whose method is set for each
  // file. The alpha number is set only after the spectra and models files are opened, so only the
  // threshold and p-value files carry it.
  WindowFiles(const WindowAnalysisRequest& request, const SampleSource& timing, const WindowPlan& plan, int32_t order) {
    const int32_t NV = SeriesOf(request);
    ConnectivityLayout layout;
    layout.node_names = SeriesNames(request.source, NV);
    layout.freqs = Frequencies(request.source, request.n_freqs);
    // Every window's centre, so the files' time axis covers all planned windows.
    for (int32_t w = 0; w < plan.count; ++w)
      layout.times.push_back(WindowCentre(timing, plan.First(w), plan.length));
    // An epochs count only for several trials.
    if (TrialCount(request.trials) > 1) layout.epochs = TrialCount(request.trials);
    const auto open = [&](std::optional<ConnectivityNetcdf>& file, std::string_view suffix, const std::string& method) {
      const std::string path = ReplaceExtension(request.base, suffix);
      layout.method = method;
      file.emplace(path, layout);
      paths.push_back(path);
    };
    open(icoh, kICohNetcdfSuffix, "icoh");
    open(gpdc, kGPDCNetcdfSuffix, "gpdc");
    for (const ModelMeasure measure : request.measures) {
      const ModelMeasureName& name = NameOf(measure);
      open(measures.emplace_back(), MeasureNetcdfSuffix(measure), std::string(name.name));
    }
    // The models file takes the names and times of the layout, with the order and the window
    // length and step.
    WindowModelsLayout models_layout{layout.node_names, order, plan.length, plan.step,
                                     request.source.sampling_rate_hz, layout.times};
    const std::string models_path = ReplaceExtension(request.base, kWindowModelsSuffix);
    models.emplace(models_path, models_layout);
    paths.push_back(models_path);
    if (request.significance) {
      layout.numbers = {{"alpha", request.significance->alpha}};
      open(icoh_threshold, kICohThresholdNetcdfSuffix, "icoh_threshold");
      open(gpdc_threshold, kGPDCThresholdNetcdfSuffix, "gpdc_threshold");
      open(icoh_p, kICohPValueNetcdfSuffix, "icoh_p_value");
      open(gpdc_p, kGPDCPValueNetcdfSuffix, "gpdc_p_value");
    }
  }

  // window.measures is read in step with the measures files, which were opened in the request's
  // order.
  void Write(const WindowResult& window) {
    icoh->Write(window.index, window.icoh);
    gpdc->Write(window.index, window.gpdc);
    auto values = window.measures.begin();
    for (std::optional<ConnectivityNetcdf>& file : measures) file->Write(window.index, *values++);
    models->Write(window.index, window.model, window.largest_modulus, window.first_sample);
    // icoh_p is open exactly when significance was requested, so it marks the four significance
    // files.
    if (icoh_p) {
      icoh_threshold->Write(window.index, window.icoh_threshold);
      gpdc_threshold->Write(window.index, window.gpdc_threshold);
      icoh_p->Write(window.index, window.icoh_p);
      gpdc_p->Write(window.index, window.gpdc_p);
    }
  }

  void Close() {
    icoh->Close();
    gpdc->Close();
    for (std::optional<ConnectivityNetcdf>& file : measures) file->Close();
    models->Close();
    if (icoh_p) {
      icoh_threshold->Close();
      gpdc_threshold->Close();
      icoh_p->Close();
      gpdc_p->Close();
    }
  }
};

// Windows pool the same span of every trial: the trials must be of one length.
void CheckOneLength(const Trials& trials, const std::vector<TrialSpan>& spans) {
  // Each span is compared with the first; zero or one span always passes.
  for (std::size_t k = 1; k < spans.size(); ++k) {
    if (spans[k].length != spans.front().length) {
      throw std::invalid_argument(
          "windows pool the same span of every trial, and the trials differ in length: " + TrialLabel(trials, 0) +
          " holds " + std::to_string(spans.front().length) + " samples, " + TrialLabel(trials, k) + " " +
          std::to_string(spans[k].length) + ": give trials of one length (--epochs cuts them so), or leave out "
          "--window for one model over them");
    }
  }
}

// Copies the tested count, the discoveries and the p cutoff into the record's form.
FalseDiscoveryRecord RecordOf(const FalseDiscoveries& found) {
  return {found.tested, found.discoveries, found.p_cutoff};
}

// The part after the last '/': "out/a.nc" gives "a.nc", and a path without '/' is kept whole.
std::string NameInFolder(const std::string& path) {
  const std::size_t separator = path.find_last_of('/');
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace

// The middle is first_sample + first + length / 2. Example: first_sample 0, first 100, length 50
// and 100 Hz give 125 samples, or 1.25 s.
double WindowCentre(const SampleSource& source, int64_t first, int32_t length) {
  const double middle = static_cast<double>(source.first_sample + first) + length / 2.0;
  return source.sampling_rate_hz ? middle / *source.sampling_rate_hz : middle;
}

// Over several trials, trial_start replaces first_sample, so window times are measured within a
// trial.
SampleSource WindowTiming(const WindowAnalysisRequest& request) {
  SampleSource timing = request.source;
  if (TrialCount(request.trials) > 1) timing.first_sample = request.trial_start;
  return timing;
}

// The stream's columns when a stream is kept, otherwise the samples' columns.
int32_t SeriesOf(const WindowAnalysisRequest& request) {
  return request.stream ? request.stream->columns() : request.samples.NC;
}

WindowAnalysisResult RunWindowAnalysis(WindowAnalysisRequest request) {
  // The stream is kept only with a given order and a single trial; otherwise it is read whole into
  // samples and dropped.
  if (request.stream && !(request.order.order && TrialCount(request.trials) == 1)) {
    request.samples = ReadAll(*request.stream);
    request.stream.reset();
  }
  const int32_t NT = request.stream ? request.stream->rows() : request.samples.NR;
  const int32_t NV = SeriesOf(request);
  // An empty base writes no file.
  const bool writing = !request.base.empty();
  if (request.significance && request.significance->method != SignificanceMethod::kAsymptotic) {
    throw std::invalid_argument(
        "windows take --significance asymptotic: surrogates would refit every window a hundred times");
  }
  // Written as a negation so that a NaN alpha is refused as well.
  if (request.significance && !(request.significance->alpha > 0 && request.significance->alpha <= 0.5)) {
    throw std::invalid_argument("the significance level must lie in (0, 0.5]");
  }
  // Conditional Granger causality gives no spectrum per window, so it is refused here.
  if (std::find(request.measures.begin(), request.measures.end(), ModelMeasure::kConditionalGranger) !=
      request.measures.end()) {
    throw std::invalid_argument("gc is one value per pair of a model, no spectrum over time: leave it out of "
                                "--measures with --window, or fit the whole record without --window");
  }
  const RunProgress& progress = request.observer.progress;
  // When the order is chosen, its table takes the first tenth of the progress.
  const double order_share = request.order.order ? 0.0 : 0.1;
  const std::vector<TrialSpan> spans = SpansOf(request.trials, NT);
  CheckOneLength(request.trials, spans);
  const Order chosen = OrderOf(request, SliceProgress(progress, 0, order_share));
  CheckFittable(NT, NV, chosen.order, request.trials);
  // The windows are planned on the first span's length, which CheckOneLength made every span's.
  const WindowPlan plan = PlanWindows(spans.front().length, NV, chosen.order, request.length, request.step,
                                      request.source.sampling_rate_hz, static_cast<int32_t>(spans.size()));
  const SampleSource timing = WindowTiming(request);

  WindowAnalysisResult result;
  ModelRecord& record = result.record;
  record.input = request.input;
  record.series = NV;
  record.samples = NT;
  record.order = chosen.order;
  record.arflow_version = ArflowVersion();
  record.order_selection = chosen.selection;
  record.source = request.source;
  // A source that gave no sample count takes NT.
  if (record.source.samples == 0) record.source.samples = NT;
  record.fit = FitMethodName(FitMethod::kFast);
  // Starts at zero and is raised to the largest error estimate of any window as the windows are
  // delivered.
  record.fit_error_estimate = 0.0;
  WindowsRecord windows;
  windows.length = plan.length;
  windows.step = plan.step;
  windows.count = plan.count;
  windows.block = plan.block;
  // Lengths in seconds only where the rate is known.
  if (const auto& rate = request.source.sampling_rate_hz) {
    windows.length_s = plan.length / *rate;
    windows.step_s = plan.step / *rate;
  }
  windows.first_centre = WindowCentre(timing, plan.First(0), plan.length);
  windows.last_centre = WindowCentre(timing, plan.First(plan.count - 1), plan.length);
  record.trials = TrialsRecordOf(request.trials, NT);
  for (const ModelMeasure measure : request.measures) {
    const ModelMeasureName& name = NameOf(measure);
    record.measures.push_back({std::string(name.name), std::string(name.formula)});
  }

  // Over trials, each trial's window has its own means removed after the
  // trials' demeaning, as a pooled fit of the span cut from every trial.
  const Demeaning demeaning = spans.size() > 1 ? request.trials.demeaning : Demeaning::kTrial;
  std::optional<WindowSums> held_sums;
  // A kept stream is only read in order, so it is read twice: once for the whole record's means,
  // then again for the windows, whose rows are centred as they arrive.
  if (request.stream) {
    // A record read piece by piece: its means first, then its windows' rows
    // centred as they come, as SubtractColumnMeans centres the record whole.
    SampleStream& stream = *request.stream;
    std::vector<long double> means = MeansOf(stream);
    // MeansOf left the stream at its end, so it is restarted before the windows read it.
    stream.Restart();
    held_sums.emplace(NV, [&stream, means = std::move(means)](int32_t count, Matrix& rows) {
      stream.ReadNext(count, rows);
      SubtractMeans(rows, means);
    }, chosen.order, plan);
  } else {
    // Removes the trials' means in place before the window sums are built.
    if (demeaning != Demeaning::kNone) RemoveTrialMeans(request.samples, spans, demeaning);
    std::vector<int64_t> starts;
    // span.first counts from 1, so the starts are shifted to count from 0.
    for (const TrialSpan& span : spans) starts.push_back(span.first - 1);
    held_sums.emplace(request.samples, chosen.order, plan, std::move(starts), demeaning != Demeaning::kNone);
  }
  WindowSums& sums = *held_sums;
  const double alpha = request.significance ? request.significance->alpha : 0.0;
  // When no significance was requested, alpha is 0 and the counters are never fed.
  StreamedFalseDiscoveries icoh_fdr(alpha), gpdc_fdr(alpha);
  const bool fdr = request.significance && request.significance->fdr;

  // The files are opened inside `run`, so WriteAllOrNothing covers every file of the set.
  const auto run = [&] {
    std::optional<WindowFiles> files;
    if (writing) files.emplace(request, timing, plan, chosen.order);
    // `planned` is called after the files are open and before any window is analysed.
    if (request.planned) request.planned(plan);
    const int32_t batch = WindowsPerBatch();
    const auto analyse = [&](int32_t first, std::vector<WindowResult>& results) {
      // The last batch may be shorter: 50 windows in batches of 16 give 16, 16, 16 and 2.
      const int32_t count = std::min(batch, plan.count - first);
      results.resize(count);
      // The sums for the batch's range are prepared before its windows are fitted in parallel.
      sums.Prepare(first, first + count);
      ParallelFor(count, [&](int32_t n) { results[n] = AnalyseWindow(sums, plan, first + n, request, timing); });
    };
    const auto deliver = [&](std::vector<WindowResult>& results) {
      // Windows are delivered in their order, one thread at a time, so the files, false discovery
      // counts and record statistics need no lock.
      for (WindowResult& window : results) {
        if (files) files->Write(window);
        if (fdr) {
          icoh_fdr.Add(window.icoh_p);
          gpdc_fdr.Add(window.gpdc_p);
        }
        // Written as !(x < 1) so that a NaN modulus counts as unstable too.
        if (!(window.largest_modulus < 1)) ++windows.unstable;
        windows.largest_modulus = std::max(windows.largest_modulus, window.largest_modulus);
        record.fit_error_estimate = std::max(*record.fit_error_estimate, window.model.fit.error_estimate);
        if (request.each) request.each(window);
      }
      results.clear();
    };
    // Each batch is written on a thread of its own while the next is
    // analysed on every core: the files take their time in one thread.
    std::vector<WindowResult> ready, next;
    // The first batch is analysed before the loop, so each pass delivers one batch while the next
    // is analysed.
    analyse(0, ready);
    for (int32_t first = 0; first < plan.count; first += batch) {
      const int32_t following = first + batch;
      // The two sides touch different vectors; deliver empties `ready`, and the swap then makes
      // the fresh batch `ready` and the emptied vector `next`.
      RunAlongside([&] { deliver(ready); }, [&] {
        if (following < plan.count) analyse(following, next);
      });
      std::swap(ready, next);
      // Example: with an order share of 0.1, after 32 of 64 windows the progress is 0.1 + 0.9 ×
      // 0.5 = 0.55.
      if (progress) progress(order_share + (1 - order_share) * std::min(following, plan.count) / plan.count);
    }

    if (request.significance) {
      SignificanceRecord significance;
      significance.method = "asymptotic";
      significance.alpha = alpha;
      if (fdr) {
        const FalseDiscoveries icoh_found = icoh_fdr.Result();
        const FalseDiscoveries gpdc_found = gpdc_fdr.Result();
        significance.icoh_fdr = RecordOf(icoh_found);
        significance.gpdc_fdr = RecordOf(gpdc_found);
        if (files) {
          // The cutoff is stored in the p-value files as well as in the record.
          files->icoh_p->SetNumber("fdr_p_cutoff", icoh_found.p_cutoff);
          files->gpdc_p->SetNumber("fdr_p_cutoff", gpdc_found.p_cutoff);
        }
      }
      record.significance = significance;
    }
    if (files) {
      for (const std::string& path : files->paths) windows.files.push_back(NameInFolder(path));
    }
    record.windows = windows;
    // Found only after the windows record is complete, since the window warnings read it.
    record.warnings = WindowWarningsOf(record, !request.order.order);
    // The warnings are told before the refusal, since the throw skips the telling at the end;
    // inside WriteAllOrNothing the throw means no file of the set is put in place.
    if (request.strict && !record.warnings.empty()) {
      if (request.warn)
        for (const ModelWarning& warning : record.warnings) request.warn(warning);
      throw ModelRefusal("--strict refuses a model with warnings: nothing is written");
    }
    // Without files there are no further files and no record file to write.
    if (!files) return;
    files->Close();
    result.written = files->paths;
    // The further files come after the others are closed, and each path is appended as it is
    // reported complete.
    if (request.more) request.more(request.base, [&result](const std::string& path) { result.written.push_back(path); });
    // The record is written last so that it can list every other file of the run.
    record.run = FilesOfRun(ResultBatch::OfThisThread()->id(), result.written);
    const std::string record_path = ReplaceExtension(request.base, kModelRecordSuffix);
    WriteModelRecord(record_path, record);
    result.written.push_back(record_path);
  };
  if (writing) {
    WriteAllOrNothing(run);
  } else {
    run();
  }
  if (progress) progress(1);
  // Files are reported to the observer only after the whole run has succeeded.
  for (const std::string& path : result.written) request.observer.Written(path);
  // With strict, any warnings were already told before the refusal.
  if (request.warn && !request.strict)
    for (const ModelWarning& warning : record.warnings) request.warn(warning);
  return result;
}

}  // namespace arflow
