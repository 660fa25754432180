/*
 * Builds a ModelRecord from a fitted model and its significance results, writes it as indented
 * JSON, and reads it back. Most parts of the record have a pair of functions, one making the
 * part's JSON object with keys in a fixed order and one reading it back. ModelRecordText and
 * ReadModelRecord call them in the same key order. The library writes NaN as null, and NumberOf
 * reads it back as NaN. Absent or null optional parts read as empty, so records of earlier
 * versions still load. FilesOfRun digests the run's files in parallel, using a digest the thread's
 * ResultBatch has already finished where one exists.
 */
#include "analysis/results/model_record.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "analysis/model/model_measures.h"
#include "analysis/significance/false_discovery.h"
#include "toolkit/parallel_for.h"
#include "toolkit/result_batch.h"
#include "toolkit/result_file.h"

#ifndef ARFLOW_VERSION
// Used when the build defines no version; ArflowVersion returns this string.
#define ARFLOW_VERSION "unknown"
#endif

namespace arflow {

namespace {

// Keys keep the order in which they are set, the order of the README.
using Json = nlohmann::ordered_json;

Json OrderSelectionJson(const OrderSelectionRecord& selection) {
  Json chosen = Json::object();
  // One entry per criterion in kCriteria, under CriterionName, holding the order that criterion
  // chose in the table.
  for (Criterion criterion : kCriteria) chosen[std::string(CriterionName(criterion))] = selection.table.Chosen(criterion);
  Json table = Json::array();
  for (const OrderCriteria& row : selection.table.rows) {
    // A criterion value that is NaN becomes null here and reads back as NaN through NumberOf.
    table.push_back({{"order", row.order}, {"aic", row.aic}, {"bic", row.bic}, {"hq", row.hq}, {"fpe", row.fpe}});
  }
  return {{"max_order", selection.table.max_order},
          {"observations", selection.table.observations},
          {"criterion", CriterionName(selection.criterion)},
          {"chosen", chosen},
          {"table", table},
          {"stopped", selection.table.stopped.empty() ? Json(nullptr) : Json(selection.table.stopped)}};
}

Json StabilityJson(const Stability& stability) {
  Json eigenvalues = Json::array();
  // Each eigenvalue becomes a two-element array [real, imag], which StabilityOf reads back by
  // position.
  for (const std::complex<double>& value : stability.eigenvalues) eigenvalues.push_back({value.real(), value.imag()});
  return {{"largest_modulus", stability.largest_modulus}, {"stable", stability.stable}, {"eigenvalues", eigenvalues}};
}

Json WhitenessJson(const Whiteness& whiteness) {
  return {{"lags", whiteness.lags},         {"q", whiteness.q},
          {"q_adjusted", whiteness.q_adjusted}, {"df", whiteness.df},
          {"p_value", whiteness.p_value},   {"p_value_adjusted", whiteness.p_value_adjusted}};
}

Json SourceJson(const SampleSource& source) {
  Json json = {{"format", source.format}, {"first_sample", source.first_sample}, {"samples", source.samples},
               {"left_out", source.left_out}, {"events", source.event_counts}};
  if (source.sampling_rate_hz) {
    // Start and duration in seconds only when the rate is known, e.g. first sample 500 at 250 Hz
    // gives start_s 2.
    json["start_s"] = static_cast<double>(source.first_sample) / *source.sampling_rate_hz;
    json["duration_s"] = static_cast<double>(source.samples) / *source.sampling_rate_hz;
  } else {
    json["start_s"] = nullptr;
    json["duration_s"] = nullptr;
  }
  return json;
}

// The channels in series order, each with its unit and type; null for
// plain text.
Json ChannelsJson(const SampleSource& source) {
  // Null instead of an empty array; ReadSource reads null as no channels.
  if (source.channels.empty()) return nullptr;
  Json channels = Json::array();
  for (std::size_t j = 0; j < source.channels.size(); ++j) {
    // A missing unit defaults to an empty string and a missing type to "misc", so the three lists
    // need not be the same length.
    channels.push_back({{"name", source.channels[j]},
                        {"unit", j < source.units.size() ? source.units[j] : std::string()},
                        {"type", j < source.types.size() ? source.types[j] : std::string("misc")}});
  }
  return channels;
}

// Records written before the channels were kept lack the three keys: they
// read as plain text of unknown rate. Records written before the units were
// kept list the channels by name alone.
void ReadSource(const Json& json, ModelRecord& record) {
  if (json.contains("channels") && !json.at("channels").is_null()) {
    // A channel is either a bare name, read as a channel without unit or type, or an object with
    // name, unit and type. Only the object form fills units and types.
    for (const Json& channel : json.at("channels")) {
      if (channel.is_string()) {
        record.source.channels.push_back(channel.get<std::string>());
        continue;
      }
      record.source.channels.push_back(channel.at("name").get<std::string>());
      record.source.units.push_back(channel.at("unit").get<std::string>());
      record.source.types.push_back(channel.at("type").get<std::string>());
    }
  }
  if (json.contains("sampling_rate_hz") && !json.at("sampling_rate_hz").is_null()) {
    // sampling_rate_hz is read from the record's top level, where ModelRecordText writes it, not
    // from inside source.
    record.source.sampling_rate_hz = json.at("sampling_rate_hz").get<double>();
  }
  if (json.contains("source")) {
    const Json& source = json.at("source");
    record.source.format = source.at("format").get<std::string>();
    record.source.first_sample = source.at("first_sample").get<int64_t>();
    record.source.samples = source.at("samples").get<int64_t>();
    // left_out and events are optional inside source and keep their defaults when absent.
    if (source.contains("left_out")) record.source.left_out = source.at("left_out").get<std::vector<std::string>>();
    if (source.contains("events")) {
      record.source.event_counts = source.at("events").get<std::map<std::string, int64_t>>();
    }
  } else {
    // Without a source key, the source is taken to cover the whole fit, with the record's own
    // sample count; that field must already be read.
    record.source.samples = record.samples;
  }
}
Json TrialsJson(const TrialsRecord& trials) {
  return {{"count", trials.count},
          {"lengths", trials.lengths},
          {"dropped", trials.dropped},
          {"demeaning", trials.demeaning}};
}

TrialsRecord TrialsOf(const Json& json) {
  TrialsRecord trials;
  // Every key is required: at throws on a missing one, and ReadModelRecord turns that into its
  // refusal naming the file.
  trials.count = json.at("count").get<int32_t>();
  trials.lengths = json.at("lengths").get<std::vector<int64_t>>();
  trials.dropped = json.at("dropped").get<int64_t>();
  trials.demeaning = json.at("demeaning").get<std::string>();
  return trials;
}

Json FalseDiscoveryJson(const FalseDiscoveryRecord& fdr) {
  return {{"tested", fdr.tested}, {"discoveries", fdr.discoveries}, {"p_cutoff", fdr.p_cutoff}};
}

// A number as written: JSON has no NaN, so nlohmann writes one as null.
double NumberOf(const Json& json) {
  return json.is_null() ? std::numeric_limits<double>::quiet_NaN() : json.get<double>();
}

// A part that a record may lack: null, or absent from a record of an
// earlier version.
bool Holds(const Json& json, const char* key) { return json.contains(key) && !json.at(key).is_null(); }

template <typename T, typename Make>
Json Optional(const std::optional<T>& value, Make make) {
  // make receives the contained value; an empty optional writes null.
  return value ? make(*value) : Json(nullptr);
}

Json SignificanceJson(const SignificanceRecord& significance) {
  // Surrogates and seed are empty for the asymptotic method and are then written as null.
  const auto number = [](const auto& value) { return value ? Json(*value) : Json(nullptr); };
  Json fdr = nullptr;
  // fdr is written only when both the iCoh and gPDC counts exist. level holds alpha, and further
  // measures' counts sit beside icoh and gpdc under their own names.
  if (significance.icoh_fdr && significance.gpdc_fdr) {
    fdr = {{"level", significance.alpha},
           {"icoh", FalseDiscoveryJson(*significance.icoh_fdr)},
           {"gpdc", FalseDiscoveryJson(*significance.gpdc_fdr)}};
    for (const auto& [name, found] : significance.further_fdr) fdr[name] = FalseDiscoveryJson(found);
  }
  return {{"method", significance.method},
          {"alpha", significance.alpha},
          {"surrogates", number(significance.surrogates)},
          {"seed", number(significance.seed)},
          {"fdr", fdr}};
}

FalseDiscoveryRecord FalseDiscoveryOf(const Json& json) {
  // p_cutoff goes through NumberOf because it may have been written as null.
  return {json.at("tested").get<int64_t>(), json.at("discoveries").get<int64_t>(), NumberOf(json.at("p_cutoff"))};
}

SignificanceRecord SignificanceOf(const Json& json) {
  SignificanceRecord significance;
  significance.method = json.at("method").get<std::string>();
  significance.alpha = NumberOf(json.at("alpha"));
  // surrogates and seed must be present as keys even when null, since at throws on a missing key.
  if (!json.at("surrogates").is_null()) significance.surrogates = json.at("surrogates").get<int32_t>();
  if (!json.at("seed").is_null()) significance.seed = json.at("seed").get<uint64_t>();
  if (const Json& fdr = json.at("fdr"); !fdr.is_null()) {
    significance.icoh_fdr = FalseDiscoveryOf(fdr.at("icoh"));
    significance.gpdc_fdr = FalseDiscoveryOf(fdr.at("gpdc"));
    // Any key of fdr other than level, icoh and gpdc is read as a further measure's counts, in the
    // file's order, which ordered_json keeps.
    for (const auto& [name, found] : fdr.items())
      if (name != "level" && name != "icoh" && name != "gpdc")
        significance.further_fdr.emplace_back(name, FalseDiscoveryOf(found));
  }
  return significance;
}

OrderSelectionRecord OrderSelectionOf(const Json& json) {
  OrderSelectionRecord selection;
  selection.table.max_order = json.at("max_order").get<int32_t>();
  selection.table.observations = json.at("observations").get<int32_t>();
  const std::string name = json.at("criterion").get<std::string>();
  const std::optional<Criterion> criterion = ParseCriterion(name);
  // An unknown criterion name makes the whole record unreadable instead of falling back to a
  // default.
  if (!criterion) throw std::runtime_error("unknown criterion \"" + name + "\"");
  selection.criterion = *criterion;
  for (const Json& row : json.at("table")) {
    selection.table.rows.push_back({row.at("order").get<int32_t>(), NumberOf(row.at("aic")),
                                    NumberOf(row.at("bic")), NumberOf(row.at("hq")),
                                    NumberOf(row.at("fpe"))});
  }
  if (!json.at("stopped").is_null()) selection.table.stopped = json.at("stopped").get<std::string>();
  return selection;
}

Stability StabilityOf(const Json& json) {
  Stability stability;
  stability.largest_modulus = NumberOf(json.at("largest_modulus"));
  stability.stable = json.at("stable").get<bool>();
  for (const Json& value : json.at("eigenvalues")) {
    // Positional: element 0 is the real part and element 1 the imaginary part, as StabilityJson
    // writes them.
    stability.eigenvalues.emplace_back(NumberOf(value.at(0)), NumberOf(value.at(1)));
  }
  return stability;
}

Whiteness WhitenessOf(const Json& json) {
  Whiteness whiteness;
  whiteness.lags = json.at("lags").get<int32_t>();
  whiteness.q = NumberOf(json.at("q"));
  whiteness.q_adjusted = NumberOf(json.at("q_adjusted"));
  whiteness.df = json.at("df").get<int32_t>();
  whiteness.p_value = NumberOf(json.at("p_value"));
  whiteness.p_value_adjusted = NumberOf(json.at("p_value_adjusted"));
  return whiteness;
}

// An infinite estimate, written as JSON's null, would read as none.
Json NumberJson(double value) { return std::isinf(value) ? Json(std::numeric_limits<double>::max()) : Json(value); }

Json WarningsJson(const std::vector<ModelWarning>& warnings) {
  Json list = Json::array();
  // Each warning becomes an object of code and message, and WarningsOf requires both.
  for (const ModelWarning& warning : warnings) list.push_back({{"code", warning.code}, {"message", warning.message}});
  return list;
}

std::vector<ModelWarning> WarningsOf(const Json& json) {
  std::vector<ModelWarning> warnings;
  for (const Json& warning : json)
    warnings.push_back({warning.at("code").get<std::string>(), warning.at("message").get<std::string>()});
  return warnings;
}

// An NV x NV matrix of the layout of GrangerCausality, as rows.
Json RowsJson(const std::vector<double>& values, int32_t NV) {
  Json rows = Json::array();
  for (int32_t i = 0; i < NV; ++i) {
    Json row = Json::array();
    // Row i holds values i NV to i NV + NV - 1, e.g. with NV 2 the result is [[v0, v1], [v2, v3]].
    for (int32_t j = 0; j < NV; ++j) row.push_back(values[static_cast<std::size_t>(i) * NV + j]);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<double> RowsOf(const Json& rows) {
  // Flattens the rows back in row order, with nulls read as NaN, into the layout RowsJson took
  // them from.
  std::vector<double> values;
  for (const Json& row : rows)
    for (const Json& value : row) values.push_back(NumberOf(value));
  return values;
}

Json MeasuresJson(const ModelRecord& record) {
  Json measures = Json::array();
  for (const MeasureRecord& measure : record.measures) {
    Json entry = {{"name", measure.name}, {"formula", measure.formula}};
    // Only the gc entry carries the Granger results, and only when the record has them; other
    // entries keep just name and formula.
    if (measure.name == "gc" && record.granger) {
      const GrangerCausality& gc = *record.granger;
      // df is a pair [restrictions, denominator], read back by position in ReadMeasures.
      entry["df"] = {gc.df_restrictions, gc.df_denominator};
      entry["strength"] = RowsJson(gc.strength, gc.series);
      entry["f"] = RowsJson(gc.f, gc.series);
      entry["p_value"] = RowsJson(gc.f_p_value, gc.series);
      if (record.granger_surrogates) {
        entry["surrogate_threshold"] = RowsJson(record.granger_surrogates->threshold, gc.series);
        entry["surrogate_p_value"] = RowsJson(record.granger_surrogates->p_value, gc.series);
      }
    }
    measures.push_back(std::move(entry));
  }
  return measures;
}

void ReadMeasures(const Json& json, ModelRecord& record) {
  for (const Json& entry : json) {
    record.measures.push_back({entry.at("name").get<std::string>(), entry.at("formula").get<std::string>()});
    // An entry with strength is read as the Granger one; the others add only their name and
    // formula.
    if (!entry.contains("strength")) continue;
    GrangerCausality gc;
    gc.df_restrictions = entry.at("df").at(0).get<int32_t>();
    gc.df_denominator = entry.at("df").at(1).get<int64_t>();
    // NV is the number of strength rows, since RowsJson writes one row per series.
    gc.series = static_cast<int32_t>(entry.at("strength").size());
    gc.strength = RowsOf(entry.at("strength"));
    gc.f = RowsOf(entry.at("f"));
    gc.f_p_value = RowsOf(entry.at("p_value"));
    record.granger = std::move(gc);
    if (entry.contains("surrogate_threshold")) {
      record.granger_surrogates =
          GrangerSurrogateRecord{RowsOf(entry.at("surrogate_threshold")), RowsOf(entry.at("surrogate_p_value"))};
    }
  }
}

Json RunJson(const RunFiles& run) {
  Json files = Json::object();
  // Files are keyed by name, each with its size in bytes and its SHA-256 digest.
  for (const auto& [name, digest] : run.files) files[name] = {{"bytes", digest.bytes}, {"sha256", digest.sha256}};
  return {{"id", run.id}, {"files", files}};
}

RunFiles RunOf(const Json& json) {
  RunFiles run;
  run.id = json.at("id").get<std::string>();
  // Files are read back in the JSON object's order, which ordered_json keeps as written.
  for (const auto& [name, file] : json.at("files").items()) {
    run.files.emplace_back(name, FileDigest{file.at("bytes").get<int64_t>(), file.at("sha256").get<std::string>()});
  }
  return run;
}

std::string NameInFolder(const std::string& path) {
  // The name after the last '/', or the whole path when there is none; only '/' counts as a
  // separator.
  const std::size_t separator = path.find_last_of('/');
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace

std::string ArflowVersion() { return ARFLOW_VERSION; }

TrialsRecord TrialsRecordOf(const Trials& trials, int32_t NT) {
  TrialsRecord record;
  record.count = TrialCount(trials);
  // An empty lengths list is recorded as a single length NT.
  record.lengths = trials.lengths.empty() ? std::vector<int64_t>{NT} : trials.lengths;
  record.dropped = trials.dropped;
  record.demeaning = DemeaningName(trials.demeaning);
  return record;
}

ModelRecord RecordOfModel(const std::string& input, const VarModel& model, int32_t whiteness_lags) {
  // RecordOfFit fills everything except stability, which only this path checks.
  ModelRecord record = RecordOfFit(input, model, whiteness_lags);
  record.stability = CheckStability(model);
  return record;
}

ModelRecord RecordOfFit(const std::string& input, const VarModel& model, int32_t whiteness_lags) {
  ModelRecord record;
  record.input = input;
  record.series = model.series;
  record.samples = model.fit.samples;
  record.order = model.order;
  record.arflow_version = ArflowVersion();
  // A nonzero lag count always runs the test. With 0, the default lags are used only when
  // WhitenessTestable allows them; otherwise whiteness stays empty.
  if (whiteness_lags != 0) {
    record.whiteness = TestWhiteness(model, whiteness_lags);
  } else if (const int32_t lags = DefaultWhitenessLags(model.order); WhitenessTestable(model, lags)) {
    record.whiteness = TestWhiteness(model, lags);
  }
  record.explained_variance = ExplainedVariance(model);
  record.source.samples = model.fit.samples;
  record.trials = TrialsRecordOf(model.fit.trials, model.fit.samples);
  record.fit = FitMethodName(model.fit.method);
  // Only the fast fit records an error estimate.
  if (model.fit.method == FitMethod::kFast) record.fit_error_estimate = model.fit.error_estimate;
  return record;
}

namespace {

FalseDiscoveryRecord Discoveries(const std::vector<double>& p_values, double level) {
  // Benjamini–Hochberg at the given level; only the tested count, discoveries and p cutoff are
  // kept.
  const FalseDiscoveries found = BenjaminiHochberg(p_values, level);
  return {found.tested, found.discoveries, found.p_cutoff};
}

}  // namespace

SignificanceRecord RecordOfSignificance(const Significance& significance, bool fdr) {
  SignificanceRecord record;
  record.method = "asymptotic";
  record.alpha = significance.alpha;
  if (fdr) {
    record.icoh_fdr = Discoveries(significance.icoh.p_value, significance.alpha);
    record.gpdc_fdr = Discoveries(significance.gpdc.p_value, significance.alpha);
    // A PDC count is added under PDC's name only when PDC p-values exist.
    if (!significance.pdc.p_value.empty())
      record.further_fdr.emplace_back(std::string(NameOf(ModelMeasure::kPdc).name),
                                      Discoveries(significance.pdc.p_value, significance.alpha));
  }
  return record;
}

SignificanceRecord RecordOfSignificance(const SurrogateSignificance& significance, bool fdr) {
  SignificanceRecord record;
  record.method = "surrogate";
  record.alpha = significance.settings.alpha;
  record.surrogates = significance.settings.surrogates;
  record.seed = significance.settings.seed;
  if (fdr) {
    record.icoh_fdr = Discoveries(significance.icoh_p, record.alpha);
    record.gpdc_fdr = Discoveries(significance.gpdc_p, record.alpha);
    // Every surrogate measure except conditional Granger gets its count under its own name.
    for (const SurrogateMeasureStatistics& measure : significance.measures)
      if (measure.measure != ModelMeasure::kConditionalGranger)
        record.further_fdr.emplace_back(std::string(NameOf(measure.measure).name),
                                        Discoveries(measure.p, record.alpha));
  }
  return record;
}

const FileDigest* RunFiles::Find(const std::string& path) const {
  // Matches by file name alone, as FilesOfRun records them, so a path in any folder finds its
  // file; the first match wins.
  const std::string name = NameInFolder(path);
  for (const auto& [recorded, digest] : files)
    if (recorded == name) return &digest;
  return nullptr;
}

RunFiles FilesOfRun(const std::string& id, const std::vector<std::string>& paths) {
  RunFiles run;
  run.id = id;
  // Where each file is now is the calling thread's batch's to say, and a
  // large file's digest was begun when it was finished; the others' take a
  // core each.
  const ResultBatch* batch = ResultBatch::OfThisThread();
  std::vector<std::string> readable;
  // The paths are resolved before ParallelFor, so the lookups happen on the calling thread, whose
  // batch OfThisThread returned.
  for (const std::string& path : paths) readable.push_back(ReadablePath(path));
  // One slot per path, each written by exactly one iteration, so the loop needs no lock.
  std::vector<FileDigest> digests(paths.size());
  ParallelFor(static_cast<int32_t>(paths.size()), [&](int32_t k) {
    const auto n = static_cast<std::size_t>(k);
    const std::optional<FileDigest> finished = batch != nullptr ? batch->FinishedDigest(paths[n]) : std::nullopt;
    digests[n] = finished ? *finished : DigestOf(readable[n]);
  });
  // Only file names are recorded, in the order of paths.
  for (std::size_t k = 0; k < paths.size(); ++k) run.files.emplace_back(NameInFolder(paths[k]), std::move(digests[k]));
  return run;
}

std::string ModelRecordText(const ModelRecord& record) {
  Json json;
  json["input"] = record.input;
  json["series"] = record.series;
  json["samples"] = record.samples;
  json["order"] = record.order;
  json["arflow_version"] = record.arflow_version;
  json["order_selection"] = Optional(record.order_selection, OrderSelectionJson);
  json["stability"] = Optional(record.stability, StabilityJson);
  json["whiteness"] = Optional(record.whiteness, WhitenessJson);
  json["explained_variance"] = record.explained_variance;
  json["channels"] = ChannelsJson(record.source);
  // The rate sits at the top level, where ReadSource looks for it.
  json["sampling_rate_hz"] = record.source.sampling_rate_hz ? Json(*record.source.sampling_rate_hz) : Json(nullptr);
  json["source"] = SourceJson(record.source);
  json["trials"] = Optional(record.trials, TrialsJson);
  json["significance"] = Optional(record.significance, SignificanceJson);
  // measures appears only when there are any; ReadModelRecord treats its absence as none.
  if (!record.measures.empty()) json["measures"] = MeasuresJson(record);
  // An infinite error estimate goes through NumberJson and is written as the largest finite
  // double, not as null.
  json["fit"] = {{"method", record.fit}, {"error_estimate", Optional(record.fit_error_estimate, NumberJson)}};
  json["warnings"] = WarningsJson(record.warnings);
  if (record.windows) json["windows"] = WindowsJson(*record.windows);
  json["run"] = Optional(record.run, RunJson);
  // Invalid UTF-8 in a path is written as the replacement character rather
  // than refused: the record must not fail for a file that ran.
  return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

void WriteModelRecord(const std::string& path, const ModelRecord& record) {
  ResultFile file(path);
  file.Write(ModelRecordText(record));
  file.Close();
}

ModelRecord ReadModelRecord(const std::string& path) {
  // Opened in binary mode so the bytes reach the parser unchanged.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("can't open \"" + path + "\": " + std::strerror(errno));
  // A parse failure, a missing key or a wrong type inside the block becomes one runtime_error
  // naming the file.
  try {
    const Json json = Json::parse(in);
    ModelRecord record;
    record.input = json.at("input").get<std::string>();
    record.series = json.at("series").get<int32_t>();
    record.samples = json.at("samples").get<int32_t>();
    record.order = json.at("order").get<int32_t>();
    record.arflow_version = json.at("arflow_version").get<std::string>();
    if (Holds(json, "order_selection")) record.order_selection = OrderSelectionOf(json.at("order_selection"));
    if (Holds(json, "stability")) record.stability = StabilityOf(json.at("stability"));
    if (Holds(json, "whiteness")) record.whiteness = WhitenessOf(json.at("whiteness"));
    // explained_variance is required, with one share per entry and nulls read as NaN.
    for (const Json& share : json.at("explained_variance")) record.explained_variance.push_back(NumberOf(share));
    // Runs after samples is read, since a record without source copies that count.
    ReadSource(json, record);
    if (Holds(json, "trials")) record.trials = TrialsOf(json.at("trials"));
    if (Holds(json, "significance")) record.significance = SignificanceOf(json.at("significance"));
    if (Holds(json, "measures")) ReadMeasures(json.at("measures"), record);
    // Records of earlier versions lack the key: they come from the exact fit.
    if (Holds(json, "fit")) {
      const Json& fit = json.at("fit");
      record.fit = fit.at("method").get<std::string>();
      // Holds skips a null estimate. A large finite value that stood for infinity comes back as
      // that finite value.
      if (Holds(fit, "error_estimate")) record.fit_error_estimate = fit.at("error_estimate").get<double>();
    }
    // Records of earlier versions lack the key: they said nothing.
    if (Holds(json, "warnings")) record.warnings = WarningsOf(json.at("warnings"));
    if (Holds(json, "windows")) record.windows = WindowsOf(json.at("windows"));
    if (Holds(json, "run")) record.run = RunOf(json.at("run"));
    return record;
  } catch (const std::exception& error) {
    throw std::runtime_error("\"" + path + "\" is not a model record that arflow wrote: " + error.what());
  }
}

}  // namespace arflow
