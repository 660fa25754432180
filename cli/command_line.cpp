#include "cli/command_line.h"

#include <string_view>

#include "cli/spectra_outputs.h"

namespace arflow {

namespace {

std::string* ValueSlot(CliOptions& options, std::string_view name) {
  if (name == "--series") return &options.series;
  if (name == "--order") return &options.order;
  if (name == "--samples") return &options.samples;
  if (name == "--freqs") return &options.freqs;
  if (name == "--outdir") return &options.outdir;
  return nullptr;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CliOptions options;
  bool only_files = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (only_files || arg == "-" || !arg.starts_with("-")) {
      options.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      only_files = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") return ShowHelp{};
    if (arg == "--version") return ShowVersion{};
    if (arg == "--csv") {
      options.csv = true;
      continue;
    }
    if (arg == "--plot") {
      if (!CanPlot()) return UsageError{"--plot is not available: this arflow-cli was built without Qt"};
      options.plot = true;
      continue;
    }

    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    std::string* slot = ValueSlot(options, name);
    if (slot == nullptr) return UsageError{"unknown option " + name};
    if (equals != std::string::npos) {
      *slot = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      *slot = args[++i];
    } else {
      return UsageError{"option " + name + " needs a value"};
    }
  }
  if (options.files.empty()) return UsageError{"no sample file given"};
  return options;
}

std::string UsageText() {
  return R"(Usage: arflow-cli [OPTION]... FILE...
Fits a multivariate autoregressive model to the time series in each FILE and
writes its noise covariance and AR matrices, and the iCoh and gPDC spectra of
every ordered pair of series, next to FILE:
  NAME-Noisevar-ARcoeff.txt  NAME-iCoh.txt  NAME-gPDC.txt
FILE - reads the samples from standard input; its results are named stdin-...
and need --outdir.

Options:
  --series N    number of time series, the values on each line (default: the
                values on the first data line of each file)
  --order P     order of the autoregressive model (default 3)
  --samples NT  number of time samples, the lines; 0 counts them (default 0)
  --freqs NF    number of discrete frequencies from zero to Nyquist, a power
                of two from 8 to 4096 (default 128)
  --outdir DIR  write the results into DIR instead, under the same names
  --csv         also write NAME-spectra.csv, one row per ordered pair of
                series and frequency: from,to,frequency,icoh,gpdc, the
                frequency in cycles per sample (the form R and pandas read)
  --plot        also draw NAME-iCoh.png and NAME-gPDC.png, the grids of
                spectra (row: to, column: from), without any display
  --help        show this text
  --version     show the version

The paths of the files written go to standard output, one a line; each file
that is refused or fails is reported on standard error as "FILE: message".
Exit status: 0 when every file was analysed, 1 when any was refused or failed
(the others are still analysed), 2 for a usage error.
)";
}

}  // namespace arflow
