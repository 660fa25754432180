#pragma once

// The drawing of --plot lives in a library of its own, arflow-cli-plot.so,
// beside arflow-cli: Qt Gui and the forty libraries it brings are loaded
// only by a run that draws, and every other run starts without them.

#include <string>

#include "analysis/pipeline/window_analysis.h"
#include "analysis/results/result_set.h"

namespace arflow {

inline constexpr const char* kPlotModuleFile = "arflow-cli-plot.so";
inline constexpr const char* kWriteGridPicturesSymbol = "arflow_cli_write_grid_pictures";
inline constexpr const char* kDrawWindowPicturesSymbol = "arflow_cli_draw_window_pictures";

// WriteGridPictures (plot/grid_export.h), as the library exports it.
using WriteGridPicturesFunction = void (*)(const ResultSet& results, const std::string& icoh_png,
                                           const std::string& gpdc_png);
// DrawWindowPictures (cli/window_pictures.h), as the library exports it.
using DrawWindowPicturesFunction = void (*)(WindowAnalysisRequest& request, const std::string& title);

struct PlotModule {
  WriteGridPicturesFunction write_grid_pictures;
  DrawWindowPicturesFunction draw_window_pictures;
};

// The library's functions, loaded the first time they are asked for: from
// beside the program, as it stands in the build, or else from where it is
// installed beside bin/, whatever the prefix. Throws std::runtime_error
// when it can't be loaded. Only in an arflow-cli built with Qt.
const PlotModule& LoadPlotModule();

}  // namespace arflow
