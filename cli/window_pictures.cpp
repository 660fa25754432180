#include "cli/window_pictures.h"

#include "cli/plot_module.h"

namespace arflow {

void DrawWindowPictures(WindowAnalysisRequest& request, const std::string& title) {
  LoadPlotModule().draw_window_pictures(request, title);
}

}  // namespace arflow
