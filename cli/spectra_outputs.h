#pragma once

// What --csv and --plot add to a run of arflow-cli: the tidy table of both
// spectra, and the pictures of both grids.

#include <functional>
#include <string>

#include "analysis/spectra_csv.h"
#include "cli/command_line.h"

namespace arflow {

// Whether this arflow-cli was built with Qt and so can draw for --plot.
bool CanPlot();

// After the run that wrote its results under `base` (the sample path the
// result names are made from): with options.csv writes "NAME-spectra.csv",
// with options.plot "NAME-iCoh.png" and "NAME-gPDC.png", and hands each path
// to `written` once the file is complete. Throws ResultFileError when a table
// can't be read back, std::runtime_error when a file can't be written.
// With `significance`, the CSV has its columns too.
void WriteSpectraOutputs(const CliOptions& options, const std::string& base,
                         const std::function<void(const std::string& path)>& written,
                         const SignificanceColumns* significance = nullptr);

}  // namespace arflow
