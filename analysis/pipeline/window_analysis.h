#pragma once

// RunWindowAnalysis: connectivity over time, a model at every position of a
// window sliding over a continuous record (analysis/model/window_fits.h), or,
// over trials of one length, windows time-locked to the trials' events, each
// pooling the same span of every trial,
// each with its noise covariance, coefficients, largest eigenvalue modulus,
// iCoh and gPDC and, when asked, their asymptotic thresholds and p-values;
// the windows are spread over the cores, the same bytes for any number of
// threads. The files go out window by window, so memory doesn't grow with
// the number of windows:
//   NAME-iCoh.nc, NAME-gPDC.nc       the measures over time, in
//                                    MNE-Connectivity's layout
//                                    (analysis/results/connectivity_netcdf.h);
//   NAME-PDC.nc, NAME-DTF.nc, ...    each further spectral measure asked for,
//                                    in the same layout;
//   NAME-models.nc                   the models over time
//                                    (analysis/results/window_models_netcdf.h);
//   NAME-iCoh-threshold.nc, NAME-gPDC-threshold.nc, NAME-iCoh-p.nc,
//   NAME-gPDC-p.nc                   with significance, in the measures' layout;
//   NAME-model.json                  last, the record with its "windows".
// The set is replaced whole or not at all.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/exact/run_observer.h"
#include "analysis/model/model_measures.h"
#include "analysis/model/var_model.h"
#include "analysis/model/window_fits.h"
#include "analysis/pipeline/analysis_pipeline.h"
#include "analysis/results/model_record.h"
#include "toolkit/containers.h"
#include "toolkit/recording.h"
#include "toolkit/sample_stream.h"

namespace arflow {

inline constexpr std::string_view kICohThresholdNetcdfSuffix = "-iCoh-threshold.nc";
inline constexpr std::string_view kGPDCThresholdNetcdfSuffix = "-gPDC-threshold.nc";
inline constexpr std::string_view kICohPValueNetcdfSuffix = "-iCoh-p.nc";
inline constexpr std::string_view kGPDCPValueNetcdfSuffix = "-gPDC-p.nc";

// What one window gives, in the layout of the measures (element
// (f NV + i) NV + j: series j on series i at frequency f / (2 n_freqs)).
struct WindowResult {
  int32_t index = 0;
  int64_t first_sample = 0;  // 0-based in the samples analysed
  double centre = 0;         // in s (or samples) from WindowTiming's first sample
  VarModel model;
  double largest_modulus = 0;
  std::vector<double> icoh;
  std::vector<double> gpdc;
  // Those of the request's measures, in their order.
  std::vector<std::vector<double>> measures;
  // With significance; else empty.
  std::vector<double> icoh_threshold, icoh_p, gpdc_threshold, gpdc_p;
};

struct WindowAnalysisRequest {
  std::string input;  // the sample file as given, for the record
  Matrix samples;     // NT x NV, taken over and centred
  // In place of `samples` (then empty): the record read piece by piece. A
  // continuous record at a given order is read twice, for its means and then
  // for its windows, and never held whole; the order's choice and trials
  // read it whole.
  std::shared_ptr<SampleStream> stream;
  SampleSource source;
  // The trials the samples hold and their demeaning (analysis/exact/trials.h),
  // all of one length; none: one continuous record.
  Trials trials;
  // Over trials, each trial's first sample from its event (tmin in samples,
  // negative before the event): the windows' times count from the event.
  int64_t trial_start = 0;
  // The one order of every window, given or chosen once on the whole record.
  OrderRequest order;
  int32_t n_freqs = 0;
  // The spectral measures beyond iCoh and gPDC, each once (conditional
  // Granger causality, one value per pair, is not among them): a file each.
  std::vector<ModelMeasure> measures;
  int32_t length = 0;  // samples of a window
  int32_t step = 0;    // samples between window starts
  // Asymptotic only (surrogates would refit every window many times).
  std::optional<SignificanceRequest> significance;
  std::string base;  // the path the result names are made from; empty: no files
  RunObserver observer;
  std::function<void(const ModelWarning& warning)> warn;
  bool strict = false;  // a run with a warning is refused before any file
  // Told the plan once it is known, before the first window; then every
  // window in order, once it is written (on a thread of its own, one window
  // at a time).
  std::function<void(const WindowPlan& plan)> planned;
  std::function<void(const WindowResult& window)> each;
  // Further files of the set (the pictures), written after the netCDF files
  // and before the record, each handed to `written` once complete.
  std::function<void(const std::string& base, const std::function<void(const std::string&)>& written)> more;
};

struct WindowAnalysisResult {
  ModelRecord record;
  std::vector<std::string> written;
};

// Throws std::invalid_argument for a request it refuses (a window too short
// for the model, naming the shortest; trials of different lengths; surrogate significance; a significance
// level out of range; conditional Granger causality among the measures), ModelRefusal naming the window (its start in s or
// samples) whose model can't be fitted, what the order's choice throws, and
// FileError when a file can't be written (then none of the set is put in
// place).
WindowAnalysisResult RunWindowAnalysis(WindowAnalysisRequest request);

// The series of the request's samples, or of its stream.
int32_t SeriesOf(const WindowAnalysisRequest& request);

// The window centre of a window starting at `first` (0-based in the samples
// analysed, or in each trial) of `length` samples: the middle of the span it
// covers, in s from the source's first sample where the rate is known, else
// in samples.
double WindowCentre(const SampleSource& source, int64_t first, int32_t length);

// The source that the windows' times count from: the request's, or over
// trials the same with its first sample at trial_start, so that the times
// are from the event.
SampleSource WindowTiming(const WindowAnalysisRequest& request);

}  // namespace arflow
