// The library that arflow-cli loads for --plot (cli/plot_module.h).
#include "cli/plot_module.h"

#include <memory>
#include <optional>

#include "analysis/exact/result_names.h"
#include "plot/grid_export.h"
#include "plot/time_frequency_picture.h"

namespace arflow {

namespace {

// One set of pictures, shared by the three hooks; optional because a picture can be built only
// once the plan gives its axes.
struct Pictures {
  std::optional<TimeFrequencyPicture> icoh, gpdc;
};

// DrawWindowPictures of cli/window_pictures.h.
void DrawWindowPictures(WindowAnalysisRequest& request, const std::string& title) {
  // The shared_ptr keeps the pictures alive as long as any hook holding a copy of it.
  auto pictures = std::make_shared<Pictures>();
  // Over trials the times count from the event.
  const SampleSource source = WindowTiming(request);
  const int32_t NV = SeriesOf(request);
  const int32_t n_freqs = request.n_freqs;
  // Runs once the window plan is known. When the channel names don't number exactly NV, the series
  // are named "1" to "NV" instead.
  request.planned = [pictures, source, NV, n_freqs, title](const WindowPlan& plan) {
    TimeFrequencyAxes axes;
    axes.names = source.channels;
    if (static_cast<int32_t>(axes.names.size()) != NV) {
      axes.names.clear();
      for (int32_t j = 1; j <= NV; ++j) axes.names.push_back(std::to_string(j));
    }
    axes.windows = plan.count;
    axes.n_freqs = n_freqs;
    // The time axis runs from the centre of the first window to the centre of the last one.
    axes.first_time = WindowCentre(source, plan.First(0), plan.length);
    axes.last_time = WindowCentre(source, plan.First(plan.count - 1), plan.length);
    // The top frequency is half the sampling rate, e.g. 128 Hz at 256 Hz; without a rate it is 0.5
    // cycles/sample.
    axes.top_frequency = source.sampling_rate_hz ? *source.sampling_rate_hz / 2 : 0.5;
    axes.time_unit = source.sampling_rate_hz ? "s" : "samples";
    axes.frequency_unit = source.sampling_rate_hz ? "Hz" : "cycles/sample";
    axes.title = "iCoh over time: " + title;
    pictures->icoh.emplace(axes);
    axes.title = "gPDC over time: " + title;
    pictures->gpdc.emplace(axes);
  };
  // Adds each window's column to both pictures. It needs planned to have run first, because it
  // fills the pictures that planned makes.
  request.each = [pictures](const WindowResult& window) {
    // With significance, the cells above their thresholds are outlined.
    const auto thresholds = [](const std::vector<double>& values) { return values.empty() ? nullptr : &values; };
    pictures->icoh->AddWindow(window.index, window.icoh, window.largest_modulus, thresholds(window.icoh_threshold));
    pictures->gpdc->AddWindow(window.index, window.gpdc, window.largest_modulus, thresholds(window.gpdc_threshold));
  };
  // Runs after all the windows: renders and saves both PNGs while an OffscreenGui is held,
  // reporting each path only once its file is saved.
  request.more = [pictures](const std::string& base, const std::function<void(const std::string&)>& written) {
    const OffscreenGui gui;
    const std::string icoh = ReplaceExtension(base, kICohPictureSuffix);
    SavePicturePng(pictures->icoh->Render(), icoh);
    written(icoh);
    const std::string gpdc = ReplaceExtension(base, kGPDCPictureSuffix);
    SavePicturePng(pictures->gpdc->Render(), gpdc);
    written(gpdc);
  };
}

}  // namespace
}  // namespace arflow

// extern "C" keeps the name unmangled, so it matches kWriteGridPicturesSymbol for dlsym; default
// visibility exports it from the library.
extern "C" __attribute__((visibility("default"))) void arflow_cli_write_grid_pictures(
    const arflow::ResultSet& results, const std::string& icoh_png, const std::string& gpdc_png) {
  arflow::WriteGridPictures(results, icoh_png, gpdc_png);
}

extern "C" __attribute__((visibility("default"))) void arflow_cli_draw_window_pictures(
    arflow::WindowAnalysisRequest& request, const std::string& title) {
  arflow::DrawWindowPictures(request, title);
}

// The types the command line calls them by.
static_assert(std::is_same_v<decltype(&arflow_cli_write_grid_pictures), arflow::WriteGridPicturesFunction>);
static_assert(std::is_same_v<decltype(&arflow_cli_draw_window_pictures), arflow::DrawWindowPicturesFunction>);
