#pragma once

// The command line of arflow-cli.

#include <string>
#include <variant>
#include <vector>

namespace arflow {

struct CliOptions {
  // The texts of the four run parameters, read by the same rule as the
  // window's fields; the defaults are the window's, but for the series.
  std::string series;  // empty: the values on the first data line of each file
  std::string order = "3";
  std::string samples = "0";
  std::string freqs = "128";
  std::string outdir;  // empty: the results go beside each sample file
  bool csv = false;    // also the tidy table of both spectra
  bool plot = false;   // also the pictures of both grids
  std::vector<std::string> files;
};

struct ShowHelp {};
struct ShowVersion {};
struct UsageError {
  std::string message;
};

using ParsedCommandLine = std::variant<CliOptions, ShowHelp, ShowVersion, UsageError>;

// Options are "--name VALUE" or "--name=VALUE"; "--" ends them.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The text of --help.
std::string UsageText();

}  // namespace arflow
