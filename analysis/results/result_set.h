#pragma once

// The results of one run read back from its files: both spectra tables and
// the power spectra of the fitted model, as far as the files are there, and
// the tables of the further measures the run wrote (NAME-PDC.txt, ...,
// NAME-GC.txt). At frequency zero, where the files of iCoh and gPDC hold 0,
// their tables hold the model's values (frequency_zero.h), or NaN without a
// model file; the further measures' files hold their own values there.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/model/model_measures.h"

#include "analysis/model/power_spectra.h"
#include "analysis/results/connectivity_table_reader.h"
#include "analysis/results/model_record.h"
#include "analysis/results/significance_tables.h"

namespace arflow {

// The spectral measures a set may hold: iCoh and gPDC, and those of
// --measures (analysis/model/model_measures.h), conditional Granger
// causality apart (one value per pair).
enum class Measure {
  kICoh,
  kGPDC,
  kPdc,
  kDtf,
  kGeneralizedDtf,
  kFullFrequencyDtf,
  kDirectDtf,
  kCoherence,
  kPartialCoherence,
  kSpectralGranger,
};

// Every measure, in the order of the viewer's tabs: iCoh, gPDC, then the
// further ones in the order of their files.
std::span<const Measure> SpectralMeasures();

// "iCoh", "gPDC", and for the others the name of their table: "PDC", "DTF",
// "gDTF", "ffDTF", "dDTF", "Coh", "pCoh", "sGC".
const char* MeasureName(Measure measure);

// The further measure's model measure, none for iCoh and gPDC; and back.
std::optional<ModelMeasure> ModelMeasureOf(Measure measure);
std::optional<Measure> SpectralMeasureOf(ModelMeasure measure);

// Whether the measure's values lie in [0, 1] and may fill it, so that it is
// drawn on 0 to 1; the others (ffDTF and dDTF, whose shares are spread over
// the frequencies, and sGC, unbounded) on a range of their own.
bool BoundedByOne(Measure measure);

// A further measure's table and its thresholds when the set has them.
struct MeasureTables {
  std::optional<ConnectivityTable> table;  // always there in ResultSet::further
  // The threshold table NAME-PDC-threshold.txt, ..., with its value at
  // frequency zero, where the measure's own table has one.
  std::optional<SignificanceTables> significance;
};

// NAME-GC.txt: line 1 the strengths ln(Σ̃_ii / Σ_ii), line 2 the p-values of
// their F test, each under its pair's label; and NAME-GC-threshold.txt when
// there: line 1 the surrogates' thresholds, line 2 the p-values among them.
struct GrangerTables {
  ConnectivityTable values;
  std::optional<ConnectivityTable> surrogates;

  real Strength(int32_t from, int32_t to) const { return values.Value(1, from, to); }
  real PValue(int32_t from, int32_t to) const { return values.Value(2, from, to); }
};

struct ResultSet {
  // The tables' common path without its suffix: stem + "-iCoh.txt" is the iCoh table.
  std::string stem;
  std::optional<ConnectivityTable> icoh;
  std::optional<ConnectivityTable> gpdc;
  std::optional<PowerSpectra> power;
  // What is missing and why, for the user: a sibling that isn't there, a
  // model whose spectrum can't be computed.
  std::vector<std::string> notes;
  // NAME-model.json, the order table and the checks of the model, when it is
  // there and reads; otherwise why not.
  std::optional<ModelRecord> record;
  std::string recordMissing;
  // NAME-iCoh-threshold.txt and NAME-gPDC-threshold.txt when they are there,
  // or the statistics worked out in memory after a run.
  std::optional<SignificanceTables> icohSignificance;
  std::optional<SignificanceTables> gpdcSignificance;
  // The further measures' tables that are there and of the same run and
  // shape, and conditional Granger causality's.
  std::map<Measure, MeasureTables> further;
  std::optional<GrangerTables> granger;

  // The table of any measure, none where the set doesn't hold it.
  const std::optional<ConnectivityTable>& table(Measure measure) const;
  const std::optional<SignificanceTables>& significance(Measure measure) const;
  // The measures of the set with a table, iCoh and gPDC always among them,
  // in the order of SpectralMeasures.
  std::vector<Measure> Measures() const;
  int32_t NV() const;
  int32_t NumLines() const;
};

// Reads the table at `tablePath`, whose name ends with "-iCoh.txt" or
// "-gPDC.txt", its sibling table, the model file and the model record beside
// it, and computes the model's power spectra at the table's frequencies. The
// threshold tables are read when they are there; one of another shape than
// the tables leaves a note instead. A model record that is missing, can't
// be read or is of another run than the tables only leaves recordMissing.
// A sibling or model file that doesn't exist, or a model whose spectrum
// can't be computed, gives a note. A file that exists but can't be read, or
// files of different runs, throw ResultFileError or std::runtime_error with
// a message naming the file. Different runs are told by series or lines
// that disagree, and, where the record names the files of its run by size
// and SHA-256, by files of which some are its run's and some are not; a
// threshold table that is not of the tables' run is then left out, with a
// note. The further measures' tables and their threshold tables are read as
// the threshold tables are: one of another shape or, by the record, of
// another run is left out with a note.
ResultSet LoadResults(const std::string& tablePath);

// The results of the sample file at `samplePath`, named as the analysis run
// names them. Throws std::runtime_error when neither table exists.
ResultSet LoadResultsOfSample(const std::string& samplePath);

}  // namespace arflow
