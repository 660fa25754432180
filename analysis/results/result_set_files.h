#pragma once

// The result set a file belongs to, told by its name: every file a run
// writes is its set's stem (the sample path without its extension) followed
// by a suffix of its own: "-iCoh.txt", "-gPDC.txt", "-Noisevar-ARcoeff.txt",
// "-model.json", "-spectra.csv", the threshold tables, and the further
// measures' tables "-PDC.txt", ..., "-GC.txt" with their thresholds.

#include <optional>
#include <string>
#include <vector>

#include "analysis/results/result_set.h"

namespace arflow {

// What a file of a set holds, for the viewer to show first.
enum class ResultFileKind {
  kSpectral,  // a spectral measure's table or its thresholds: `measure`
  kGranger,   // NAME-GC.txt or NAME-GC-threshold.txt
  kModel,     // the model file or the model record
  kCsv,       // NAME-spectra.csv
};

struct ResultFileName {
  std::string stem;
  ResultFileKind kind = ResultFileKind::kSpectral;
  Measure measure = Measure::kICoh;  // with kSpectral
};

// Every suffix a file of a set may end with, the two tables first.
std::vector<std::string> ResultSetSuffixes();

// The set of the file at `path` and what the file holds; none when its name
// ends in none of the suffixes.
std::optional<ResultFileName> ResultFileNameOf(const std::string& path);

// The set that the file at `path` belongs to, read as LoadResults reads it
// from its iCoh table, or its gPDC table when the iCoh one isn't there.
// Throws std::runtime_error, naming the file, when its name is of no set or
// when neither table of its set exists; otherwise what LoadResults throws.
ResultSet LoadResultsOfFile(const std::string& path);

}  // namespace arflow
