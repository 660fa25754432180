// The library that arflow-cli loads for --plot (cli/plot_module.h).
#include "cli/plot_module.h"

#include "plot/grid_export.h"

extern "C" __attribute__((visibility("default"))) void arflow_cli_write_grid_pictures(
    const arflow::ResultSet& results, const std::string& icoh_png, const std::string& gpdc_png) {
  arflow::WriteGridPictures(results, icoh_png, gpdc_png);
}

// The type the command line calls it by.
static_assert(std::is_same_v<decltype(&arflow_cli_write_grid_pictures), arflow::WriteGridPicturesFunction>);
