/*
 * Reads one run's results back from the files beside one spectra table and gathers them into a
 * ResultSet. LoadResults takes the stem from the opened table's suffix and reads that table and
 * its sibling. It then reads the model file (frequency-zero values and power spectra) and the
 * model record, and judges by the record's digests whether the tables are of the record's run.
 * Last come the threshold tables and the further measures' tables. Each step fills the same
 * ResultSet, and later steps rely on earlier ones. A fixed table of measures gives each its name,
 * its model measure and its tab order.
 */
#include "analysis/results/result_set.h"

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "analysis/exact/result_names.h"
#include "analysis/results/frequency_zero.h"
#include "analysis/results/measure_tables.h"
#include "analysis/results/model_file_reader.h"
#include "analysis/results/threshold_tables.h"
#include "toolkit/file_digest.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/result_batch.h"

namespace arflow {

namespace {

// Filesystem errors such as a missing path or a denied permission go into `error`, not an
// exception, so such a path simply counts as no file.
bool IsFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(ReadablePath(path), error);
}

// Builds the shape part of the mismatch messages; for example, Shape(3, 129) gives "3 series and
// 129 frequencies".
std::string Shape(int32_t nv, int32_t lines) {
  return std::to_string(nv) + " series and " + std::to_string(lines) + " frequencies";
}

void LoadModel(ResultSet& results) {
  const std::string path = results.stem + std::string(kModelFileSuffix);
  // A missing model file is only a note: both present tables get their frequency-zero values
  // cleared by ClearFrequencyZero, and power stays empty.
  if (!IsFile(path)) {
    results.notes.push_back("No model file " + path + ": the diagonal panels and frequency zero stay empty.");
    for (auto* table : {&results.icoh, &results.gpdc})
      if (*table) ClearFrequencyZero(**table);
    return;
  }
  const VarModel model = ReadModelFile(path);
  // The comparison uses NV() from the tables; LoadResults has always read the opened table by now,
  // so this is the table's series count.
  if (model.series != results.NV()) {
    throw std::runtime_error(path + " is a model of " + std::to_string(model.series) + " series, but the tables have " +
                             std::to_string(results.NV()) + ": they come from different runs");
  }
  // A null pointer stands for a table the set lacks, so only the tables actually read receive the
  // model's values at frequency zero.
  SetFrequencyZero(ModelMeasuresAtZero(model), results.icoh ? &*results.icoh : nullptr,
                   results.gpdc ? &*results.gpdc : nullptr);
  // Only std::domain_error and FloatingPointFault become notes, leaving power empty; any other
  // exception from the spectrum computation leaves LoadResults.
  try {
    results.power = PowerSpectraOf(model, results.NumLines());
  } catch (const std::domain_error& e) {
    results.notes.push_back(std::string("No power spectra: ") + e.what() + ".");
  } catch (const FloatingPointFault& e) {
    results.notes.push_back(std::string("No power spectra from ") + path + ": " + e.what() + ".");
  }
}

// True only when the record lists this path and the file now on disk has the recorded digest; a
// file the record doesn't list counts as not written by that run.
bool WrittenBy(const RunFiles& run, const std::string& path) {
  const FileDigest* recorded = run.Find(path);
  return recorded != nullptr && *recorded == DigestOf(ReadablePath(path));
}

// Only builds the error; the callers throw it.
std::runtime_error MixedSet(const std::string& stranger, const std::string& member, const std::string& recordPath) {
  return std::runtime_error(stranger + " is not of the run that wrote " + member + ": " + recordPath +
                            " gives the size and SHA-256 of each file of that run, and " + stranger +
                            " differs. Run the analysis again to make the set whole");
}

// How the record's run stands to the tables, told by the sizes and SHA-256
// of the files it wrote.
enum class RecordedRun { kUnknown, kOfTheTables, kOfAnotherRun };

// Tables that all differ from the record's are of a later or earlier run than
// it, and the record is left out; tables or a model file that mix the
// record's run with another are refused.
RecordedRun CheckRecordedRun(ResultSet& results, const std::vector<std::string>& tables, RunFiles& run) {
  // Without a record, or with one that lists no run, there is nothing to compare; `run` stays as
  // the caller made it.
  if (!results.record || !results.record->run) return RecordedRun::kUnknown;
  // Copied out because the record itself may be dropped below, while the threshold and
  // further-table checks still need the run's file list.
  run = *results.record->run;
  const std::string recordPath = results.stem + std::string(kModelRecordSuffix);
  std::vector<std::string> same, differ;
  // Splits the tables read into those whose digest matches the record and those that differ.
  for (const std::string& path : tables) (WrittenBy(run, path) ? same : differ).push_back(path);
  // No table matches, so the record is of another run. It is dropped with an explanation, and
  // differ.front() exists because `tables` always holds the opened table.
  if (same.empty()) {
    results.recordMissing = recordPath + " is the record of another run than " + differ.front() +
                            ": its order table and checks are not shown.";
    results.record.reset();
    return RecordedRun::kOfAnotherRun;
  }
  // A mix is refused. For example, an iCoh table that matches and a gPDC table that doesn't throw,
  // naming the gPDC table as the stranger.
  if (!differ.empty()) throw MixedSet(differ.front(), same.front(), recordPath);
  const std::string modelPath = results.stem + std::string(kModelFileSuffix);
  // A model file that exists must also be of the record's run; a missing model file passes this
  // check.
  if (IsFile(modelPath) && !WrittenBy(run, modelPath)) throw MixedSet(modelPath, same.front(), recordPath);
  return RecordedRun::kOfTheTables;
}

// A file beside the tables is of another run when the record says so: not
// written by the tables' run, or written by the run of a record that the
// tables are not of.
bool OfAnotherRun(const std::string& path, RecordedRun recorded, const RunFiles& run) {
  // With kUnknown neither side holds, so without a usable record every file beside the tables is
  // accepted. With kOfAnotherRun the files the record's run did write are the foreign ones.
  return (recorded == RecordedRun::kOfTheTables && !WrittenBy(run, path)) ||
         (recorded == RecordedRun::kOfAnotherRun && WrittenBy(run, path));
}

// A threshold table is left out when the record shows it to be of another
// run than the tables.
void LoadThresholds(ResultSet& results, RecordedRun recorded, const RunFiles& run) {
  // Pairs each threshold suffix with the member it fills, so both threshold tables go through the
  // same checks.
  for (const auto& [suffix, slot] : {std::pair{kICohThresholdSuffix, &results.icohSignificance},
                                     std::pair{kGPDCThresholdSuffix, &results.gpdcSignificance}}) {
    const std::string path = results.stem + std::string(suffix);
    // An absent threshold table is skipped with no note.
    if (!IsFile(path)) continue;
    if (OfAnotherRun(path, recorded, run)) {
      results.notes.push_back(path + " is not of the run that wrote the tables: its thresholds are not shown.");
      continue;
    }
    SignificanceTables tables = ReadThresholdTable(path);
    // A threshold table of another shape only leaves a note, unlike a sibling table of another
    // shape, which throws in LoadResults.
    if (tables.threshold.NV != results.NV() || tables.threshold.NumLines != results.NumLines()) {
      results.notes.push_back(path + " has " + Shape(tables.threshold.NV, tables.threshold.NumLines) +
                              ", but the tables have " + Shape(results.NV(), results.NumLines()) +
                              ": its thresholds are not shown.");
      continue;
    }
    *slot = std::move(tables);
  }
}

// A further measure's table, or its threshold table, when it is there, of
// the tables' run and of `lines` lines of the tables' series; else none,
// with a note unless it isn't there.
std::optional<ConnectivityTable> FurtherTable(ResultSet& results, const std::string& path, int32_t lines,
                                              const char* what, RecordedRun recorded, const RunFiles& run) {
  // An absent file gives none without a note; only files that exist but are refused leave one.
  if (!IsFile(path)) return std::nullopt;
  if (OfAnotherRun(path, recorded, run)) {
    results.notes.push_back(path + " is not of the run that wrote the tables: its " + what + " are not shown.");
    return std::nullopt;
  }
  ConnectivityTable table = ReadConnectivityTable(path);
  // The shape is checked against `lines` rather than NumLines() because the conditional Granger
  // tables have 2 lines whatever the number of frequencies.
  if (table.NV != results.NV() || table.NumLines != lines) {
    results.notes.push_back(path + " has " + Shape(table.NV, table.NumLines) + ", but the tables have " +
                            Shape(results.NV(), lines) + ": its " + what + " are not shown.");
    return std::nullopt;
  }
  return table;
}

// The tables of --measures and their thresholds, as far as they are there.
void LoadFurtherMeasures(ResultSet& results, RecordedRun recorded, const RunFiles& run) {
  for (const ModelMeasureName& name : ModelMeasureNames()) {
    const std::string path = results.stem + MeasureTableSuffix(name.measure);
    const std::string thresholds = results.stem + MeasureThresholdSuffix(name.measure);
    // Conditional Granger causality has no spectral Measure, so its tables go to results.granger
    // with a fixed line count of 2 (strength and p-value).
    if (name.measure == ModelMeasure::kConditionalGranger) {
      std::optional<ConnectivityTable> values = FurtherTable(results, path, 2, "values", recorded, run);
      // Its threshold table is looked for only when the values table was accepted.
      if (!values) continue;
      results.granger =
          GrangerTables{std::move(*values), FurtherTable(results, thresholds, 2, "thresholds", recorded, run)};
      continue;
    }
    std::optional<ConnectivityTable> table = FurtherTable(results, path, results.NumLines(), "values", recorded, run);
    if (!table) continue;
    MeasureTables tables{std::move(table), std::nullopt};
    if (std::optional<ConnectivityTable> threshold =
            FurtherTable(results, thresholds, results.NumLines(), "thresholds", recorded, run))
      tables.significance = SignificanceTables{std::move(*threshold), {}, {}, {}};
    // std::map::emplace keeps an existing entry, so a second model measure with the same spectral
    // measure would not replace the first.
    results.further.emplace(*SpectralMeasureOf(name.measure), std::move(tables));
  }
}

// Never throws for a bad record: any std::exception while reading it becomes recordMissing, and
// the set loads without a record.
void LoadRecord(ResultSet& results) {
  const std::string path = results.stem + std::string(kModelRecordSuffix);
  if (!IsFile(path)) {
    results.recordMissing = "No model record " + path +
                            ": arflow-cli writes one with every run, with the order table and the checks of the "
                            "model.";
    return;
  }
  try {
    ModelRecord record = ReadModelRecord(path);
    // A record of a different series count is not kept, and it is never compared by digest either.
    if (record.series != results.NV()) {
      results.recordMissing = path + " is the record of a model of " + std::to_string(record.series) +
                              " series, but the tables have " + std::to_string(results.NV()) +
                              ": they come from different runs.";
      return;
    }
    results.record = std::move(record);
  } catch (const std::exception& e) {
    results.recordMissing = e.what();
  }
}

}  // namespace

namespace {

// Each measure with its model measure, in the order of the tabs.
struct MeasureOfModel {
  Measure measure;
  std::optional<ModelMeasure> model;
  const char* name;
};
// The order here gives the tab order; iCoh and gPDC have no model measure, so the reverse lookup
// by model measure never returns them.
constexpr MeasureOfModel kMeasureNames[] = {
    {Measure::kICoh, std::nullopt, "iCoh"},
    {Measure::kGPDC, std::nullopt, "gPDC"},
    {Measure::kPdc, ModelMeasure::kPdc, "PDC"},
    {Measure::kDtf, ModelMeasure::kDtf, "DTF"},
    {Measure::kGeneralizedDtf, ModelMeasure::kGeneralizedDtf, "gDTF"},
    {Measure::kFullFrequencyDtf, ModelMeasure::kFullFrequencyDtf, "ffDTF"},
    {Measure::kDirectDtf, ModelMeasure::kDirectDtf, "dDTF"},
    {Measure::kCoherence, ModelMeasure::kCoherence, "Coh"},
    {Measure::kPartialCoherence, ModelMeasure::kPartialCoherence, "pCoh"},
    {Measure::kSpectralGranger, ModelMeasure::kSpectralGranger, "sGC"},
};
// Must list the same measures in the same order as kMeasureNames, since Measures() follows this
// order.
constexpr Measure kSpectralMeasures[] = {
    Measure::kICoh,       Measure::kGPDC,      Measure::kPdc,       Measure::kDtf,
    Measure::kGeneralizedDtf, Measure::kFullFrequencyDtf, Measure::kDirectDtf, Measure::kCoherence,
    Measure::kPartialCoherence, Measure::kSpectralGranger,
};

// Linear search; a Measure value missing from kMeasureNames throws std::logic_error.
const MeasureOfModel& Entry(Measure measure) {
  for (const MeasureOfModel& entry : kMeasureNames)
    if (entry.measure == measure) return entry;
  throw std::logic_error("a measure without a name");
}

}  // namespace

std::span<const Measure> SpectralMeasures() { return kSpectralMeasures; }

const char* MeasureName(Measure measure) { return Entry(measure).name; }

std::optional<ModelMeasure> ModelMeasureOf(Measure measure) { return Entry(measure).model; }

// An empty `model` never equals a ModelMeasure. A model measure with no entry, such as conditional
// Granger causality, gives none, which SuffixesOfSet uses to tell the Granger files apart.
std::optional<Measure> SpectralMeasureOf(ModelMeasure measure) {
  for (const MeasureOfModel& entry : kMeasureNames)
    if (entry.model == measure) return entry.measure;
  return std::nullopt;
}

bool BoundedByOne(Measure measure) {
  return measure != Measure::kFullFrequencyDtf && measure != Measure::kDirectDtf &&
         measure != Measure::kSpectralGranger;
}

// Returns a reference, so the function-local static kNone gives a lasting object to refer to for a
// measure the set lacks.
const std::optional<ConnectivityTable>& ResultSet::table(Measure measure) const {
  static const std::optional<ConnectivityTable> kNone;
  if (measure == Measure::kICoh) return icoh;
  if (measure == Measure::kGPDC) return gpdc;
  const auto found = further.find(measure);
  return found == further.end() ? kNone : found->second.table;
}

const std::optional<SignificanceTables>& ResultSet::significance(Measure measure) const {
  static const std::optional<SignificanceTables> kNone;
  if (measure == Measure::kICoh) return icohSignificance;
  if (measure == Measure::kGPDC) return gpdcSignificance;
  const auto found = further.find(measure);
  return found == further.end() ? kNone : found->second.significance;
}

// iCoh and gPDC are always listed, even when one of their tables is absent. The further measures
// follow SpectralMeasures order, not map order.
std::vector<Measure> ResultSet::Measures() const {
  std::vector<Measure> measures{Measure::kICoh, Measure::kGPDC};
  for (const Measure measure : SpectralMeasures())
    if (further.contains(measure)) measures.push_back(measure);
  return measures;
}

// Taken from the iCoh table when present, else the gPDC table, else 0; LoadResults has made both
// agree when both are read.
int32_t ResultSet::NV() const { return icoh ? icoh->NV : gpdc ? gpdc->NV : 0; }
int32_t ResultSet::NumLines() const { return icoh ? icoh->NumLines : gpdc ? gpdc->NumLines : 0; }

ResultSet LoadResults(const std::string& tablePath) {
  // No run puts a new set in place while this one is read.
  const ResultFolderReading reading(FolderOf(tablePath));
  ResultSet results;
  Measure opened = Measure::kICoh;
  if (tablePath.ends_with(kICohTableSuffix)) {
    results.stem = tablePath.substr(0, tablePath.size() - kICohTableSuffix.size());
  } else if (tablePath.ends_with(kGPDCTableSuffix)) {
    results.stem = tablePath.substr(0, tablePath.size() - kGPDCTableSuffix.size());
    opened = Measure::kGPDC;
  } else {
    // A name with neither suffix is refused before any file is read.
    throw std::runtime_error(tablePath + ": a table of results has a name ending in \"" +
                             std::string(kICohTableSuffix) + "\" or \"" + std::string(kGPDCTableSuffix) + "\"");
  }
  const Measure sibling = opened == Measure::kICoh ? Measure::kGPDC : Measure::kICoh;
  const auto pathOf = [&](Measure m) {
    return results.stem + std::string(m == Measure::kICoh ? kICohTableSuffix : kGPDCTableSuffix);
  };
  // Returns a reference to the member, so assigning through slot() fills results.icoh or
  // results.gpdc.
  const auto slot = [&](Measure m) -> std::optional<ConnectivityTable>& {
    return m == Measure::kICoh ? results.icoh : results.gpdc;
  };

  // The opened table is read first; if it can't be read, LoadResults throws and returns nothing.
  slot(opened) = ReadConnectivityTable(tablePath);
  const std::string siblingPath = pathOf(sibling);
  if (IsFile(siblingPath)) {
    slot(sibling) = ReadConnectivityTable(siblingPath);
    const ConnectivityTable& a = *slot(opened);
    const ConnectivityTable& b = *slot(sibling);
    // Both tables must agree on series and frequencies; otherwise the whole load fails.
    if (a.NV != b.NV || a.NumLines != b.NumLines) {
      throw std::runtime_error(tablePath + " has " + Shape(a.NV, a.NumLines) + ", but " + siblingPath + " has " +
                               Shape(b.NV, b.NumLines) + ": they come from different runs");
    }
  } else {
    results.notes.push_back(std::string("No ") + MeasureName(sibling) + " table " + siblingPath + ".");
  }
  // The order matters. LoadModel and the shape checks need the tables' NV and NumLines,
  // CheckRecordedRun needs the record LoadRecord kept, and the threshold and further loads need
  // its verdict.
  LoadModel(results);
  LoadRecord(results);
  std::vector<std::string> tables{tablePath};
  // Only the tables actually read are compared against the record.
  if (slot(sibling)) tables.push_back(siblingPath);
  // Left default when there is no usable record; OfAnotherRun doesn't look at it for kUnknown.
  RunFiles run;
  const RecordedRun recorded = CheckRecordedRun(results, tables, run);
  LoadThresholds(results, recorded, run);
  LoadFurtherMeasures(results, recorded, run);
  return results;
}

// The iCoh table is tried before the gPDC table; whichever is found is passed on as the opened
// table.
ResultSet LoadResultsOfSample(const std::string& samplePath) {
  const std::string icoh = ReplaceExtension(samplePath, kICohTableSuffix);
  const std::string gpdc = ReplaceExtension(samplePath, kGPDCTableSuffix);
  if (IsFile(icoh)) return LoadResults(icoh);
  if (IsFile(gpdc)) return LoadResults(gpdc);
  throw std::runtime_error("No results of " + samplePath + ": neither " + icoh + " nor " + gpdc + " exists");
}

}  // namespace arflow
