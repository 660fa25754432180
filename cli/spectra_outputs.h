#pragma once

// What --plot adds to a run of arflow-cli: the pictures of both grids.

#include <functional>
#include <string>

#include "analysis/results/model_record.h"

namespace arflow {

// Whether this arflow-cli was built with Qt and so can draw for --plot.
bool CanPlot();

// After the run that wrote its results under `base` (the sample path the
// result names are made from): "NAME-iCoh.png" and "NAME-gPDC.png", labelled
// by the run's own `record` (its channels and rate), each handed to
// `written` once complete. Throws ResultFileError when a table can't be read
// back, std::runtime_error when a file can't be written.
void WritePictures(const std::string& base, const ModelRecord& record,
                   const std::function<void(const std::string& path)>& written);

}  // namespace arflow
