#pragma once

// The drawing of --plot lives in a library of its own, arflow-cli-plot.so,
// beside arflow-cli: Qt Gui and the forty libraries it brings are loaded
// only by a run that draws, and every other run starts without them.

#include <string>

#include "analysis/results/result_set.h"

namespace arflow {

inline constexpr const char* kPlotModuleFile = "arflow-cli-plot.so";
inline constexpr const char* kWriteGridPicturesSymbol = "arflow_cli_write_grid_pictures";

// WriteGridPictures (plot/grid_export.h), as the library exports it.
using WriteGridPicturesFunction = void (*)(const ResultSet& results, const std::string& icoh_png,
                                           const std::string& gpdc_png);

}  // namespace arflow
