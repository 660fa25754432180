#pragma once

// The results of one run read back from its files: both spectra tables and
// the power spectra of the fitted model, as far as the files are there. At
// frequency zero, where the files hold 0, the tables hold the model's values
// (frequency_zero.h), or NaN without a model file.

#include <optional>
#include <string>
#include <vector>

#include "analysis/model/power_spectra.h"
#include "analysis/results/connectivity_table_reader.h"
#include "analysis/results/model_record.h"
#include "analysis/results/significance_tables.h"

namespace arflow {

enum class Measure { kICoh, kGPDC };

// "iCoh" or "gPDC".
const char* MeasureName(Measure measure);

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

  const std::optional<ConnectivityTable>& table(Measure measure) const {
    return measure == Measure::kICoh ? icoh : gpdc;
  }
  const std::optional<SignificanceTables>& significance(Measure measure) const {
    return measure == Measure::kICoh ? icohSignificance : gpdcSignificance;
  }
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
// note.
ResultSet LoadResults(const std::string& tablePath);

// The results of the sample file at `samplePath`, named as the analysis run
// names them. Throws std::runtime_error when neither table exists.
ResultSet LoadResultsOfSample(const std::string& samplePath);

}  // namespace arflow
