/*
 * Makes a sliding-window run build two time-frequency pictures, one of iCoh and one of gPDC, and
 * save them as PNG files next to the run's other outputs. The request gets three callbacks that
 * share one Pictures object. planned sizes both pictures once the window plan is known, each adds
 * every window's values as they arrive, and more renders and writes the two files. each and more
 * dereference the optionals that planned fills, so they rely on planned having run first. A build
 * without plotting keeps the entry point but throws.
 */
#include "cli/window_pictures.h"

#include <optional>
#include <stdexcept>

#include "analysis/exact/result_names.h"

#if ARFLOW_CLI_PLOT
#include "plot/grid_export.h"
#include "plot/time_frequency_picture.h"
#endif

namespace arflow {

#if ARFLOW_CLI_PLOT

namespace {

// Held through a shared pointer so that the three callbacks copied into the request fill the same
// two pictures after this function returns. Both stay empty until the plan arrives.
struct Pictures {
  std::optional<TimeFrequencyPicture> icoh, gpdc;
};

}  // namespace

void DrawWindowPictures(WindowAnalysisRequest& request, const std::string& title) {
  auto pictures = std::make_shared<Pictures>();
  const SampleSource source = request.source;
  const int32_t NV = request.samples.NC;
  const int32_t n_freqs = request.n_freqs;
  // Captures copies of the source, series count, frequency count and title, so it doesn't refer
  // back to the request or to the title argument.
  request.planned = [pictures, source, NV, n_freqs, title](const WindowPlan& plan) {
    TimeFrequencyAxes axes;
    axes.names = source.channels;
    // Channel names are used only when there is exactly one per series. Otherwise the series are
    // numbered, so three series become "1", "2" and "3".
    if (static_cast<int32_t>(axes.names.size()) != NV) {
      axes.names.clear();
      for (int32_t j = 1; j <= NV; ++j) axes.names.push_back(std::to_string(j));
    }
    axes.windows = plan.count;
    axes.n_freqs = n_freqs;
    // The time axis runs from the centre of the first window to the centre of the last.
    axes.first_time = WindowCentre(source, plan.First(0), plan.length);
    axes.last_time = WindowCentre(source, plan.First(plan.count - 1), plan.length);
    // Without a rate the frequency axis tops out at 0.5 cycles per sample. With a rate it tops out
    // at half the rate, so 250 Hz gives 125 Hz.
    axes.top_frequency = source.sampling_rate_hz ? *source.sampling_rate_hz / 2 : 0.5;
    axes.time_unit = source.sampling_rate_hz ? "s" : "samples";
    axes.frequency_unit = source.sampling_rate_hz ? "Hz" : "cycles/sample";
    axes.title = "iCoh over time: " + title;
    pictures->icoh.emplace(axes);
    axes.title = "gPDC over time: " + title;
    pictures->gpdc.emplace(axes);
  };
  request.each = [pictures](const WindowResult& window) {
    // With significance, the cells above their thresholds are outlined.
    const auto thresholds = [](const std::vector<double>& values) { return values.empty() ? nullptr : &values; };
    pictures->icoh->AddWindow(window.index, window.icoh, window.largest_modulus, thresholds(window.icoh_threshold));
    pictures->gpdc->AddWindow(window.index, window.gpdc, window.largest_modulus, thresholds(window.gpdc_threshold));
  };
  request.more = [pictures](const std::string& base, const std::function<void(const std::string&)>& written) {
    const OffscreenGui gui;
    // Each path is reported through written only after its PNG has been saved.
    const std::string icoh = ReplaceExtension(base, kICohPictureSuffix);
    SavePicturePng(pictures->icoh->Render(), icoh);
    written(icoh);
    const std::string gpdc = ReplaceExtension(base, kGPDCPictureSuffix);
    SavePicturePng(pictures->gpdc->Render(), gpdc);
    written(gpdc);
  };
}

#else

void DrawWindowPictures(WindowAnalysisRequest&, const std::string&) {
  throw std::logic_error("this arflow-cli was built without Qt and can't draw");
}

#endif

}  // namespace arflow
