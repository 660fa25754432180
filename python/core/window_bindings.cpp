/*
 * Runs the windowed analysis for Python. FitWindows fills a request from the arguments and runs it
 * with the GIL released. Each finished window reaches the `each` callback, which appends its
 * values to flat vectors in Collected, the only state the run shares with this code. After the
 * run, the vectors become numpy arrays with the window axis first, sized by the number of windows
 * actually delivered. AddWindowBindings registers the function as fit_windows with every argument
 * named.
 */
#include "python/core/window_bindings.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/pipeline/window_analysis.h"
#include "python/core/floating_point_scope.h"
#include "python/core/interruption.h"
#include "python/core/sample_array.h"
#include "toolkit/file_error.h"

namespace arflow::python {

namespace {

// Every window's values one after the other, for one array of them all.
struct Collected {
  // Window after window: each Add puts one entry in first_sample and in times.
  std::vector<int64_t> first_sample;
  std::vector<double> times, sigma, coefs, largest_modulus, error_estimate;
  std::vector<double> icoh, gpdc, icoh_threshold, icoh_p, gpdc_threshold, gpdc_p;

  // Appends the same amount for every window, so window w's values start at w times that amount
  // and each vector reshapes with the window axis first.
  void Add(const WindowResult& w) {
    first_sample.push_back(w.first_sample);
    times.push_back(w.centre);
    sigma.insert(sigma.end(), w.model.sigma.values.begin(), w.model.sigma.values.end());
    // Lags are appended one after another, so a window adds P * NV * NV values: 12 for 3 lags of 2
    // series.
    for (const DenseMatrix& A : w.model.coefficients) coefs.insert(coefs.end(), A.values.begin(), A.values.end());
    largest_modulus.push_back(w.largest_modulus);
    error_estimate.push_back(w.model.fit.error_estimate);
    const auto append = [](std::vector<double>& to, const std::vector<double>& from) {
      to.insert(to.end(), from.begin(), from.end());
    };
    // These are appended even without a significance request; FitWindows returns the four
    // significance vectors only when alpha was given.
    append(icoh, w.icoh);
    append(gpdc, w.gpdc);
    append(icoh_threshold, w.icoh_threshold);
    append(icoh_p, w.icoh_p);
    append(gpdc_threshold, w.gpdc_threshold);
    append(gpdc_p, w.gpdc_p);
  }
};

// A dict of the windows' arrays, the order, the record's warnings as
// (code, message) and the files written.
py::dict FitWindows(const DoubleArray& samples, std::optional<int32_t> order, int axis, int32_t length,
                    int32_t step, int32_t n_freqs, std::optional<double> alpha, bool fdr,
                    std::vector<std::string> channels, std::optional<double> rate, const std::string& base,
                    std::vector<int64_t> trial_lengths, const std::string& demean, int64_t trial_start) {
  FloatingPointScope arithmetic;
  WindowAnalysisRequest request;
  request.samples = SamplesOf(samples, axis);
  request.trials = TrialsOf(std::move(trial_lengths), demean);
  request.trial_start = trial_start;
  // Read here, before the request is moved into the run.
  const int32_t NV = request.samples.NC;
  request.order.order = order;
  request.n_freqs = n_freqs;
  request.length = length;
  request.step = step;
  // Without alpha, the request has no significance part.
  if (alpha) {
    request.significance = SignificanceRequest{};
    request.significance->alpha = *alpha;
    request.significance->fdr = fdr;
  }
  request.source.channels = std::move(channels);
  request.source.sampling_rate_hz = rate;
  request.base = base;
  Collected collected;
  // Captures collected by reference; it is a local of this call and so outlives the run.
  request.each = [&collected](const WindowResult& window) { collected.Add(window); };
  Interruption interruption;
  request.observer.progress = interruption.Check();
  WindowAnalysisResult result;
  try {
    // Released only for the run: the callback touches C++ vectors alone, and the GIL is taken back
    // at the end of this scope, before any Python object is built.
    py::gil_scoped_release others_run;
    result = RunWindowAnalysis(std::move(request));
  } catch (const FileError& error) {
    PyErr_SetString(PyExc_OSError, error.what());
    throw py::error_already_set();
  }
  // W counts the windows the callback actually saw.
  const py::ssize_t W = static_cast<py::ssize_t>(collected.times.size());
  const py::ssize_t P = result.record.order;
  // Each measure is W x n_freqs x NV x NV: with 10 windows, 64 frequencies and 3 series, 5760
  // values.
  const std::vector<py::ssize_t> spectra{W, n_freqs, NV, NV};
  py::dict out;
  out["order"] = result.record.order;
  // With no base object this constructor copies the values, which it must, since collected is a
  // local that dies on return.
  out["first_sample"] = py::array_t<int64_t>(W, collected.first_sample.data());
  out["times"] = ArrayOf(std::move(collected.times), {W});
  out["sigma"] = ArrayOf(std::move(collected.sigma), {W, NV, NV});
  out["coefs"] = ArrayOf(std::move(collected.coefs), {W, P, NV, NV});
  out["largest_modulus"] = ArrayOf(std::move(collected.largest_modulus), {W});
  out["error_estimate"] = ArrayOf(std::move(collected.error_estimate), {W});
  out["icoh"] = ArrayOf(std::move(collected.icoh), spectra);
  out["gpdc"] = ArrayOf(std::move(collected.gpdc), spectra);
  if (alpha) {
    out["icoh_threshold"] = ArrayOf(std::move(collected.icoh_threshold), spectra);
    out["icoh_p"] = ArrayOf(std::move(collected.icoh_p), spectra);
    out["gpdc_threshold"] = ArrayOf(std::move(collected.gpdc_threshold), spectra);
    out["gpdc_p"] = ArrayOf(std::move(collected.gpdc_p), spectra);
  }
  std::vector<std::pair<std::string, std::string>> warnings;
  for (const ModelWarning& warning : result.record.warnings) warnings.emplace_back(warning.code, warning.message);
  // pybind11's stl conversion gives a list of (code, message) tuples.
  out["warnings"] = warnings;
  out["written"] = result.written;
  return out;
}

}  // namespace

void AddWindowBindings(py::module_& m) {
  m.def("fit_windows", &FitWindows, py::arg("samples"), py::arg("order"), py::arg("axis"), py::arg("length"),
        py::arg("step"), py::arg("n_freqs"), py::arg("alpha"), py::arg("fdr"), py::arg("channels"), py::arg("rate"),
        py::arg("base"), py::arg("trial_lengths"), py::arg("demean"), py::arg("trial_start"));
}

}  // namespace arflow::python
