/*
 * Tells from a file's name which result set it belongs to and what it holds, and loads that set.
 * One list of suffixes serves both to list a set's files and to recognise a name. The list is
 * built on each call from the fixed table, threshold, model and CSV suffixes, followed by a table
 * and a threshold suffix for each model measure. LoadResultsOfFile strips the matched suffix to
 * get the stem and hands that set's iCoh or gPDC table to LoadResults.
 */
#include "analysis/results/result_set_files.h"

#include <filesystem>
#include <stdexcept>

#include "analysis/exact/result_names.h"
#include "analysis/results/measure_tables.h"
#include "analysis/results/model_record.h"
#include "analysis/results/spectra_csv.h"
#include "analysis/results/threshold_tables.h"
#include "toolkit/result_batch.h"

namespace arflow {

namespace {

struct SuffixOfSet {
  std::string suffix;
  ResultFileKind kind;
  Measure measure;
};

// A model measure without a spectral Measure, which is conditional Granger causality, is kind
// kGranger. Its `measure` is set to kICoh, which ResultFileName reads only with kSpectral.
std::vector<SuffixOfSet> SuffixesOfSet() {
  std::vector<SuffixOfSet> suffixes = {
      {std::string(kICohTableSuffix), ResultFileKind::kSpectral, Measure::kICoh},
      {std::string(kGPDCTableSuffix), ResultFileKind::kSpectral, Measure::kGPDC},
      {std::string(kICohThresholdSuffix), ResultFileKind::kSpectral, Measure::kICoh},
      {std::string(kGPDCThresholdSuffix), ResultFileKind::kSpectral, Measure::kGPDC},
      {std::string(kModelFileSuffix), ResultFileKind::kModel, Measure::kICoh},
      {std::string(kModelRecordSuffix), ResultFileKind::kModel, Measure::kICoh},
      {std::string(kSpectraCsvSuffix), ResultFileKind::kCsv, Measure::kICoh},
  };
  for (const ModelMeasureName& name : ModelMeasureNames()) {
    const std::optional<Measure> spectral = SpectralMeasureOf(name.measure);
    const ResultFileKind kind = spectral ? ResultFileKind::kSpectral : ResultFileKind::kGranger;
    const Measure measure = spectral.value_or(Measure::kICoh);
    suffixes.push_back({MeasureTableSuffix(name.measure), kind, measure});
    suffixes.push_back({MeasureThresholdSuffix(name.measure), kind, measure});
  }
  return suffixes;
}

bool IsFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(ReadablePath(path), error);
}

}  // namespace

std::vector<std::string> ResultSetSuffixes() {
  std::vector<std::string> suffixes;
  for (const SuffixOfSet& entry : SuffixesOfSet()) suffixes.push_back(entry.suffix);
  return suffixes;
}

// The first suffix that fits decides, and the stem is the path with that suffix cut off.
std::optional<ResultFileName> ResultFileNameOf(const std::string& path) {
  // Each suffix begins with "-" and none ends another: at most one fits.
  for (const SuffixOfSet& entry : SuffixesOfSet())
    if (path.ends_with(entry.suffix))
      return ResultFileName{path.substr(0, path.size() - entry.suffix.size()), entry.kind, entry.measure};
  return std::nullopt;
}

ResultSet LoadResultsOfFile(const std::string& path) {
  const std::optional<ResultFileName> name = ResultFileNameOf(path);
  // A name with no known suffix is refused before any file is looked at.
  if (!name) {
    throw std::runtime_error(path + " is not a file of a set of results: their names end in \"" +
                             std::string(kICohTableSuffix) + "\", \"" + std::string(kGPDCTableSuffix) + "\", \"" +
                             std::string(kModelRecordSuffix) + "\", \"-PDC.txt\", \"-GC.txt\" and so on. "
                             "Choose one of the files that arflow-cli or the window wrote");
  }
  const std::string icoh = name->stem + std::string(kICohTableSuffix);
  const std::string gpdc = name->stem + std::string(kGPDCTableSuffix);
  // Only the set's tables are checked here, not the file at `path`; iCoh is preferred, as in
  // LoadResultsOfSample.
  if (IsFile(icoh)) return LoadResults(icoh);
  if (IsFile(gpdc)) return LoadResults(gpdc);
  throw std::runtime_error(path + " is of the results " + name->stem + ", but neither " + icoh + " nor " + gpdc +
                           " exists: run the analysis again to write them");
}

}  // namespace arflow
