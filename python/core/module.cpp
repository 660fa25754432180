// arflow._core: the analysis in memory for Python. The public names and
// their documentation are in the arflow package; this module only converts
// arrays and errors and lets other Python threads run while it computes.

#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "analysis/exact/mvar_fit.h"
#include "analysis/exact/value_count.h"
#include "analysis/model/conditional_granger.h"
#include "analysis/model/exact_spectra.h"
#include "analysis/model/frequency_response.h"
#include "analysis/model/model_checks.h"
#include "analysis/model/model_measures.h"
#include "analysis/model/order_selection.h"
#include "analysis/model/var_model.h"
#include "analysis/pipeline/analysis_pipeline.h"
#include "analysis/pipeline/series_names.h"
#include "analysis/pipeline/model_warnings.h"
#include "analysis/results/model_record.h"
#include "analysis/significance/significance.h"
#include "analysis/significance/surrogates.h"
#include "analysis/utils1.h"
#include "prepare/channel_selection.h"
#include "prepare/input_format.h"
#include "python/core/floating_point_scope.h"
#include "python/core/interruption.h"
#include "python/core/sample_array.h"
#include "python/core/window_bindings.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/sample_reader.h"

namespace arflow::python {

namespace {

// A sample file that the reader refuses: its content (a ValueError), or the
// system's refusal to read it (an OSError).
class SampleFileProblem : public std::runtime_error {
 public:
  // The flag decides the Python exception in TranslateErrors: true for a file whose content is
  // refused (ValueError), false for a file the system won't let be read (OSError).
  SampleFileProblem(const std::string& message, bool content) : std::runtime_error(message), content_(content) {}
  bool content() const { return content_; }

 private:
  // Fixed at construction; content() is its only reader.
  bool content_;
};

FitMethod MethodOf(bool fast) { return fast ? FitMethod::kFast : FitMethod::kExact; }

// The warnings of a run as (code, message) pairs, for the package to raise.
using WarningList = std::vector<std::pair<std::string, std::string>>;

// One pair per warning, in the order the run gave them; no warnings give an empty list.
WarningList WarningPairs(const std::vector<ModelWarning>& warnings) {
  WarningList pairs;
  for (const ModelWarning& warning : warnings) pairs.emplace_back(warning.code, warning.message);
  return pairs;
}

// The model through the pipeline, with the checks that its warnings need:
// no spectra, no files.
std::pair<VarModel, WarningList> FitSamples(const DoubleArray& samples, int32_t order, int axis, bool fast,
                                            std::vector<std::string> channels, std::vector<int64_t> trial_lengths,
                                            const std::string& demean) {
  // Declared first, so the analysis's arithmetic holds for SamplesOf and the whole run, and the
  // caller's environment returns when the function leaves, by return or by exception.
  FloatingPointScope arithmetic;
  AnalysisRequest request;
  request.samples = SamplesOf(samples, axis);
  request.trials = TrialsOf(std::move(trial_lengths), demean);
  request.order.order = order;
  request.method = MethodOf(fast);
  request.source.channels = std::move(channels);
  // Declared before the GIL is released and outlives RunAnalysis, as the progress function it
  // hands out requires; that function reacquires the GIL only to look for a waiting signal.
  Interruption interruption;
  request.observer.progress = interruption.Check();
  // Destroyed before interruption and arithmetic, so the GIL is held again before the result goes
  // back to pybind11 for conversion.
  py::gil_scoped_release others_run;
  AnalysisResult result = RunAnalysis(std::move(request));
  // Moves the model out of the result and pairs its warnings, so nothing of the run is copied into
  // Python objects while the GIL is released.
  return {std::move(*result.model), WarningPairs(result.record.warnings)};
}

// The order table as plain values: (max_order, observations, rows of
// (order, aic, bic, hq, fpe), the order each criterion chooses, stopped).
using OrderRow = std::tuple<int32_t, double, double, double, double>;
using OrderChoices = std::tuple<int32_t, int32_t, std::vector<OrderRow>, std::map<std::string, int32_t>, std::string,
                                WarningList>;

// Only SelectOrder runs without the GIL; the table is turned into plain rows, choices and warnings
// afterwards.
OrderChoices SelectOrders(const DoubleArray& samples, std::optional<int32_t> max_order, int axis, bool fast,
                          std::vector<int64_t> trial_lengths, const std::string& demean,
                          std::vector<std::string> channels) {
  FloatingPointScope arithmetic;
  const Matrix X = SamplesOf(samples, axis);
  const Trials trials = TrialsOf(std::move(trial_lengths), demean);
  OrderTable table;
  Interruption interruption;
  {
    py::gil_scoped_release others_run;
    table = SelectOrder(X, max_order, MethodOf(fast), interruption.Check(), trials);
  }
  std::vector<OrderRow> rows;
  for (const OrderCriteria& row : table.rows) rows.emplace_back(row.order, row.aic, row.bic, row.hq, row.fpe);
  std::map<std::string, int32_t> chosen;
  if (!rows.empty()) {
    for (const Criterion criterion : kCriteria) chosen[std::string(CriterionName(criterion))] = table.Chosen(criterion);
  }
  // The warnings of the order that AIC, the default criterion, chooses.
  ModelRecord record;
  // The record is built only to ask WarningsOf about the order that AIC chose; no model is fitted
  // for it.
  record.order = table.Chosen(Criterion::kAic);
  record.order_selection = OrderSelectionRecord{table, Criterion::kAic};
  record.source.channels = std::move(channels);
  const WarningList warnings = rows.empty() ? WarningList{} : WarningPairs(WarningsOf(record, true));
  return {table.max_order, table.observations, std::move(rows), std::move(chosen),
          WithChannelNames(table.stopped, record.source.channels), warnings};
}

// A sample count of 0 means the count comes from the file: TxtNNS(path) / series with integer
// division, so 10 values over 3 series give 3 samples and the last value is left out.
py::array_t<double> ReadSamples(const std::string& path, int32_t series, int32_t samples) {
  FloatingPointScope arithmetic;
  Matrix X;
  std::string why;
  bool read = false;
  {
    py::gil_scoped_release others_run;
    if (samples == 0) {
      samples = TxtNNS(path) / series;
      // Fewer values than series, such as 2 values for 3 series, give 0 samples and are refused as
      // content.
      if (samples == 0) {
        throw SampleFileProblem(path + ": fewer values than series (" + std::to_string(series) + ")", true);
      }
    }
    read = ReadTxt1(samples, series, path, X, &why);
  }
  // The reader's refusals of content name their line; the others are the
  // system's.
  if (!read) throw SampleFileProblem(why.starts_with("line ") ? path + ", " + why : why, why.starts_with("line "));
  return ArrayOf(X);
}

// A recording through the readers of the command line: the samples of the
// channels chosen in the window, with their names, types and units, the rate
// and every event of the file, as (onset, duration, description) in samples.
using RecordingEvents = std::vector<std::tuple<int64_t, int64_t, std::string>>;
using RecordingRead = std::tuple<py::array_t<double>, std::vector<std::string>, std::vector<std::string>,
                                 std::vector<std::string>, std::optional<double>, RecordingEvents,
                                 std::vector<int64_t>>;

// Order of steps: the format is chosen, text and missing files are refused, then the reader opens
// the file, channels are chosen, the window is checked and the samples are read, all with the GIL
// released.
RecordingRead ReadRecording(const std::string& path, const std::string& format, const SelectionTexts& texts) {
  FloatingPointScope arithmetic;
  InputFormat chosen = InputFormat::kText;
  try {
    chosen = ChooseInputFormat(path, format);
  } catch (const std::invalid_argument& error) {
    throw SampleFileProblem(path + ": " + error.what(), true);
  }
  // Plain text goes to ReadSamples; this message points there, or to format="csv" for delimited
  // text with a header.
  if (chosen == InputFormat::kText) {
    throw SampleFileProblem(path + ": plain text is no recording; read it with arflow.read, or give format=\"csv\" "
                            "for delimited text with a header of channel names", true);
  }
  // A missing file is refused as an OSError before any reader opens it.
  if (!std::filesystem::exists(path)) throw SampleFileProblem(path + ": no such file", false);
  Matrix X;
  RecordingHeader header;
  ChannelChoice choice;
  // The GIL release sits inside the try, so it has ended, and the GIL is held again, by the time
  // either handler builds the Python-facing error.
  try {
    py::gil_scoped_release others_run;
    const std::unique_ptr<RecordingReader> reader = OpenRecording(path, chosen, "");
    header = reader->header();
    choice = ChooseChannels(texts, header);
    // Runs before Read, so a window the check refuses loads no samples.
    CheckEpochsWhole(header, choice.selection.first, choice.selection.count);
    reader->Read(choice.selection, X);
  } catch (const std::invalid_argument& error) {
    // X is released explicitly before the refusal becomes a ValueError that names the path.
    Destroy1(X);
    throw SampleFileProblem(path + ": " + error.what(), true);
  } catch (const RecordingError& error) {
    Destroy1(X);
    throw SampleFileProblem(path + ": " + error.what(), true);
  }
  std::vector<std::string> names, types, units;
  // One name, type and unit for each chosen channel, in the order of choice.selection.channels.
  for (int32_t k : choice.selection.channels) {
    names.push_back(header.channels[k].name);
    types.push_back(header.channels[k].type);
    units.push_back(header.channels[k].unit);
  }
  RecordingEvents events;
  // The header's events are all passed on, not only those inside the chosen window.
  for (const RecordingEvent& event : header.events) events.emplace_back(event.onset, event.duration, event.description);
  py::array_t<double> data = ArrayOf(X);
  // X is released once the array has been built from it.
  Destroy1(X);
  // The rate is optional, so Python receives None when choice.rate_hz holds no value.
  return {std::move(data), names, types, units, choice.rate_hz, events, header.trial_lengths};
}

// The name of the reader a path goes to by its extension: "text" for plain
// text; ValueError for a format arflow doesn't read.
std::string InputFormatOf(const std::string& path) {
  // With an empty format the extension alone decides; every format other than plain text is
  // reported as "recording", and an extension no reader takes becomes a ValueError.
  try {
    return ChooseInputFormat(path, "") == InputFormat::kText ? "text" : "recording";
  } catch (const std::invalid_argument& error) {
    throw SampleFileProblem(path + ": " + error.what(), true);
  }
}

// The number of values on the first line that holds any; a file without
// one is refused, naming the token that stopped the count when there is one.
int32_t FirstLineValues(const std::string& path) {
  FloatingPointScope arithmetic;
  ValueCount count;
  {
    py::gil_scoped_release others_run;
    count = CountFirstLineValues(path);
  }
  // Any positive count is returned as it is; zero values give a ValueError, naming the stopping
  // token when the count stopped at text and otherwise saying the file holds none.
  if (count.values > 0) return count.values;
  throw SampleFileProblem(path + (count.stopped_at_text ? ", " + count.where : ": the file holds no values"), true);
}

std::pair<py::array_t<double>, py::array_t<double>> Spectra(const VarModel& model, int32_t n_freqs) {
  FloatingPointScope arithmetic;
  ModelSpectra spectra;
  {
    py::gil_scoped_release others_run;
    spectra = SpectraOfModel(model, n_freqs);
  }
  // Both arrays get the same shape, frequencies by series by series, taken from the spectra.
  const std::vector<py::ssize_t> shape{spectra.frequencies, spectra.series, spectra.series};
  return {ArrayOf(std::move(spectra.icoh), shape), ArrayOf(std::move(spectra.gpdc), shape)};
}

// One of the measures beside iCoh and gPDC, by its name, shaped (n_freqs, NV, NV).
py::array_t<double> MeasureOf(const VarModel& model, const std::string& name, int32_t n_freqs) {
  FloatingPointScope arithmetic;
  const std::optional<ModelMeasure> measure = MeasureNamed(name);
  // An unknown name raises std::invalid_argument, which pybind11 turns into a ValueError, before
  // anything is computed.
  if (!measure) throw std::invalid_argument("no measure is named " + name);
  std::vector<double> values;
  {
    py::gil_scoped_release others_run;
    const ModelMeasure asked[] = {*measure};
    // Only one measure is asked for, so the first list of SpectraOf's answer is the whole result.
    values = std::move(SpectraOf(asked, model, FrequencyResponseOf(model, n_freqs)).front());
  }
  return ArrayOf(std::move(values), {n_freqs, model.series, model.series});
}

// (strength, wald, wald p-value, f, f p-value, df restrictions, df denominator).
py::tuple GrangerOf(const VarModel& model) {
  FloatingPointScope arithmetic;
  GrangerCausality gc;
  {
    py::gil_scoped_release others_run;
    gc = ConditionalGrangerCausality(model);
  }
  // Every Granger array is series by series; the two degrees of freedom pass as plain numbers.
  const std::vector<py::ssize_t> shape{model.series, model.series};
  return py::make_tuple(ArrayOf(std::move(gc.strength), shape), ArrayOf(std::move(gc.wald), shape),
                        ArrayOf(std::move(gc.wald_p_value), shape), ArrayOf(std::move(gc.f), shape),
                        ArrayOf(std::move(gc.f_p_value), shape), gc.df_restrictions, gc.df_denominator);
}

// (observations, the statistics of iCoh, those of gPDC, those of PDC), each measure's as
// (value, threshold, p_value, low, high).
py::tuple SignificanceOf(const VarModel& model, int32_t n_freqs, double alpha) {
  FloatingPointScope arithmetic;
  Significance significance;
  try {
    py::gil_scoped_release others_run;
    significance = AsymptoticSignificance(model, n_freqs, alpha, true);
  } catch (...) {
    // Any failure of the significance computation goes to RethrowWithChannelNames together with
    // the model's channel names.
    RethrowWithChannelNames(model.channels);
  }
  const std::vector<py::ssize_t> shape{significance.frequencies, significance.series, significance.series};
  // Each measure's five vectors are moved into arrays of the shared shape, in the order value,
  // threshold, p_value, low, high.
  auto arrays = [&shape](MeasureStatistics& m) {
    return py::make_tuple(ArrayOf(std::move(m.value), shape), ArrayOf(std::move(m.threshold), shape),
                          ArrayOf(std::move(m.p_value), shape), ArrayOf(std::move(m.low), shape),
                          ArrayOf(std::move(m.high), shape));
  };
  return py::make_tuple(significance.observations, arrays(significance.icoh), arrays(significance.gpdc),
                        arrays(significance.pdc));
}

// (icoh threshold, gpdc threshold, icoh p-value, gpdc p-value, {name: (threshold, p-value)} of each further
// measure named, shaped (n_freqs, NV, NV), gc's (NV, NV)).
py::tuple SurrogatesOf(const VarModel& model, int32_t n_freqs, double alpha, int32_t surrogates, uint64_t seed,
                       int32_t threads, const std::vector<std::string>& measures) {
  FloatingPointScope arithmetic;
  SurrogateSettings settings;
  // Every name is checked before the surrogates start, so a misspelt measure fails at once, not
  // after a long run.
  for (const std::string& name : measures) {
    const std::optional<ModelMeasure> measure = MeasureNamed(name);
    if (!measure) throw std::invalid_argument("no measure is named " + name);
    settings.measures.push_back(*measure);
  }
  // The surrogates take the order, fit method and trials from the model, so they are fitted the
  // same way the model was.
  settings.order = model.order;
  settings.n_freqs = n_freqs;
  settings.alpha = alpha;
  settings.surrogates = surrogates;
  settings.seed = seed;
  settings.threads = threads;
  settings.method = model.fit.method;
  settings.trials = model.fit.trials;
  SurrogateSignificance significance;
  Interruption interruption;
  {
    py::gil_scoped_release others_run;
    significance = SurrogateThresholds(*model.fit.centred_samples, settings, interruption.Check());
  }
  const std::vector<py::ssize_t> shape{significance.frequencies, significance.series, significance.series};
  const std::vector<py::ssize_t> per_pair{significance.series, significance.series};
  py::dict further;
  for (SurrogateMeasureStatistics& statistics : significance.measures) {
    // Conditional Granger has one value for each pair, shaped series by series; every other
    // measure has one for each frequency as well.
    const std::vector<py::ssize_t>& of = statistics.measure == ModelMeasure::kConditionalGranger ? per_pair : shape;
    further[py::str(std::string(NameOf(statistics.measure).name))] =
        py::make_tuple(ArrayOf(std::move(statistics.threshold), of), ArrayOf(std::move(statistics.p), of));
  }
  return py::make_tuple(
      ArrayOf(std::move(significance.icoh_threshold), shape), ArrayOf(std::move(significance.gpdc_threshold), shape),
      ArrayOf(std::move(significance.icoh_p), shape), ArrayOf(std::move(significance.gpdc_p), shape), further);
}

std::tuple<std::vector<std::complex<double>>, double, bool> StabilityOf(const VarModel& model) {
  FloatingPointScope arithmetic;
  // Held until the return, which builds only C++ values, so no Python object is touched without
  // the GIL.
  py::gil_scoped_release others_run;
  // Every eigenvalue for any size, as Stability.eigenvalues promises.
  Stability stability = CheckStability(model, EigenvalueList::kAll);
  return {std::move(stability.eigenvalues), stability.largest_modulus, stability.stable};
}

std::tuple<int32_t, double, double, int32_t, double, double> WhitenessOf(const VarModel& model,
                                                                         std::optional<int32_t> lags) {
  FloatingPointScope arithmetic;
  py::gil_scoped_release others_run;
  // Without lags from Python, the count comes from DefaultWhitenessLags at the model's order.
  const Whiteness w = TestWhiteness(model, lags.value_or(DefaultWhitenessLags(model.order)));
  return {w.lags, w.q, w.q_adjusted, w.df, w.p_value, w.p_value_adjusted};
}

py::array_t<double> ResidualsOf(const VarModel& model) {
  DenseMatrix residuals;
  {
    // Both the arithmetic scope and the GIL release end with this block, so ArrayOf runs with the
    // GIL held and the caller's floating-point environment restored.
    FloatingPointScope arithmetic;
    py::gil_scoped_release others_run;
    residuals = Residuals(model);
  }
  return ArrayOf(residuals);
}

void TranslateErrors() {
  // The translator rethrows the exception and sorts it by the catch clauses in order; exceptions
  // of any other type leave it and go on to pybind11's other translators.
  py::register_exception_translator([](std::exception_ptr raised) {
    try {
      // A null pointer is skipped, and no Python error is set for it.
      if (raised) std::rethrow_exception(raised);
    } catch (const SweepFailure& failure) {
      // SweepFailure is tested before FloatingPointFault; both become a FloatingPointError
      // carrying the exception's text.
      PyErr_SetString(PyExc_FloatingPointError, failure.what());
    } catch (const FloatingPointFault& fault) {
      PyErr_SetString(PyExc_FloatingPointError, fault.what());
    } catch (const SampleFileProblem& problem) {
      PyErr_SetString(problem.content() ? PyExc_ValueError : PyExc_OSError, problem.what());
    }
  });
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The arflow analysis in memory; use the arflow package.";
  m.attr("__version__") = ArflowVersion();
  // Registered before any function is bound, so every binding below has its exceptions translated.
  TranslateErrors();

  // Python gets read-only access to VarModel: its fields and properties can be read but never
  // assigned from Python.
  py::class_<VarModel>(m, "VarModel")
      .def_readonly("series", &VarModel::series)
      .def_readonly("order", &VarModel::order)
      .def_property_readonly("samples", [](const VarModel& model) { return model.fit.samples; })
      .def_property_readonly("observations", [](const VarModel& model) { return model.fit.observations; })
      .def_property_readonly("trial_lengths",
                             [](const VarModel& model) {
                               const Trials& trials = model.fit.trials;
                               // A fit without trial lengths counts as one trial of all its
                               // samples, so 500 samples give [500].
                               return trials.lengths.empty() ? std::vector<int64_t>{model.fit.samples}
                                                             : trials.lengths;
                             })
      .def_property_readonly("demeaning",
                             [](const VarModel& model) { return DemeaningName(model.fit.trials.demeaning); })
      .def_property_readonly("sigma", [](const VarModel& model) { return ArrayOf(model.sigma); })
      .def_property_readonly("coefficients",
                             [](const VarModel& model) {
                               return ArrayOf(model.coefficients, model.series, model.series);
                             })
      .def_property_readonly("variance", [](const VarModel& model) { return model.fit.variance; })
      .def_property_readonly("fit", [](const VarModel& model) { return FitMethodName(model.fit.method); })
      .def_property_readonly("error_estimate", [](const VarModel& model) { return model.fit.error_estimate; })
      .def("spectra", &Spectra, py::arg("n_freqs"))
      .def("measure", &MeasureOf, py::arg("name"), py::arg("n_freqs"))
      .def("granger", &GrangerOf)
      .def("significance", &SignificanceOf, py::arg("n_freqs"), py::arg("alpha"))
      .def("surrogates", &SurrogatesOf, py::arg("n_freqs"), py::arg("alpha"), py::arg("surrogates"),
           py::arg("seed"), py::arg("threads"), py::arg("measures"))
      .def("stability", &StabilityOf)
      .def("whiteness", &WhitenessOf, py::arg("lags") = py::none())
      .def("explained_variance", [](const VarModel& model) { return ExplainedVariance(model); })
      .def("residuals", &ResidualsOf);

  m.def("fit", &FitSamples, py::arg("samples"), py::arg("order"), py::arg("axis"), py::arg("fast"),
        py::arg("channels"), py::arg("trial_lengths"), py::arg("demean"));
  m.def("select_order", &SelectOrders, py::arg("samples"), py::arg("max_order"), py::arg("axis"), py::arg("fast"),
        py::arg("trial_lengths"), py::arg("demean"), py::arg("channels"));
  m.def("read_samples", &ReadSamples, py::arg("path"), py::arg("series"), py::arg("samples"));
  m.def("first_line_values", &FirstLineValues, py::arg("path"));
  // The three selection texts are packed into SelectionTexts in the order channels, start,
  // duration.
  m.def(
      "read_recording",
      [](const std::string& path, const std::string& format, const std::string& channels, const std::string& start,
         const std::string& duration) { return ReadRecording(path, format, {channels, start, duration}); },
      py::arg("path"), py::arg("format"), py::arg("channels"), py::arg("start"), py::arg("duration"));
  m.def("input_format", &InputFormatOf, py::arg("path"));
  m.def("largest_spectra_frequencies", &LargestSpectraFrequencies);
  // Adds the window's own bindings to the same module, after the model and reading functions.
  AddWindowBindings(m);
}

}  // namespace arflow::python
