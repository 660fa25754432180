#pragma once

// The command line of arflow-cli.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "analysis/model/model_measures.h"

namespace arflow {

struct CliOptions {
  // The texts of the four run parameters, read by the same rule as the
  // window's fields; the defaults are the window's, but for the series.
  std::string series;  // empty: the values on the first data line of each file
  std::string order = "3";
  std::string samples = "0";
  std::string freqs = "128";
  // "auto" chooses the order per file by `criterion`, from the order table
  // of 1..max_order (empty: statsmodels' rule, capped by what the file allows).
  std::string max_order;
  std::string criterion = "aic";
  std::string whiteness_lags;  // empty: max(2P, 20)
  // "all": the record lists every eigenvalue of the companion matrix, also
  // above NV*P = 512; "largest" lists the 64 of largest modulus there.
  std::string eigenvalues = "largest";
  // Recordings: the reader (empty: from the extension), the channels, the
  // window and the time column of delimited text, as texts for the
  // preparation. series_given tells a typed --series from its default.
  std::string format;
  std::string channels;
  std::string start;
  std::string duration;
  std::string time_column;
  bool series_given = false;
  // Empty: no significance; else "asymptotic" or "surrogate". --alpha and
  // --fdr alone ask for the asymptotic one, --surrogates and --seed for
  // surrogates.
  std::string significance;
  std::string alpha;  // empty: 0.01
  bool fdr = false;
  std::string surrogates;  // empty: 100
  std::string seed;        // empty: 1
  int32_t threads = 0;  // the most threads a run uses; 0: every core
  bool fast = false;   // the fast fit (analysis/model/fast_fit.h), also for the order table and surrogates
  std::string outdir;  // empty: the results go beside each sample file
  bool csv = false;    // also the tidy table of both spectra
  bool plot = false;   // also the pictures of both grids
  bool list_events = false;  // list each recording's events instead of analysing it
  bool strict = false;  // a model with a warning is refused: nothing written
  // Models over time (cli/window_run.h): a window's length and step, as
  // texts for SamplesOf; empty window: one model. netcdf: the spectra also
  // as MNE-Connectivity's files.
  std::string window;
  std::string step;
  bool netcdf = false;
  // --measures beyond icoh and gpdc, whose tables are always written.
  std::vector<ModelMeasure> measures;
  // Many trials, one model (cli/trial_analysis.h): with `trials` every FILE
  // is one trial, the results named after the first FILE or `name`; with
  // `epochs` the trials of each FILE are cut from its events of these
  // descriptions (comma-separated), from tmin to tmax around each (seconds,
  // or samples with an "s" suffix). `demean`: trial, ensemble or none.
  bool trials = false;
  std::string name;
  std::string epochs;
  std::string tmin = "-0.2";
  std::string tmax = "0.5";
  std::string demean = "trial";
  std::vector<std::string> files;
};

struct ShowHelp {};
struct ShowVersion {};
struct UsageError {
  std::string message;
};

using ParsedCommandLine = std::variant<CliOptions, ShowHelp, ShowVersion, UsageError>;

// Options are "--name VALUE" or "--name=VALUE"; "--" ends them. The
// numbers stay text here, to be read by the window's field rule.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The text of --help.
std::string UsageText();

}  // namespace arflow
