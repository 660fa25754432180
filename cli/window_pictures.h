#pragma once

// --plot with --window: NAME-iCoh.png and NAME-gPDC.png, the time-frequency
// grids of the run (plot/time_frequency_picture.h), drawn as the windows come
// and written with the run's set.

#include <memory>
#include <string>

#include "analysis/pipeline/window_analysis.h"

namespace arflow {

// Sets the request's planned, each and more to draw both pictures; `title`
// names the file. Throws std::logic_error in an arflow-cli built without Qt.
void DrawWindowPictures(WindowAnalysisRequest& request, const std::string& title);

}  // namespace arflow
