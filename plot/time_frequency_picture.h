#pragma once

// The time-frequency grid of a run over time (--window) as a picture: a
// panel for each ordered pair of series (row: to, column: from) showing the
// measure as an image over time (across) and frequency (up) on one colour
// scale from 0 to 1, a colour bar, and below the grid the largest modulus of
// each window's eigenvalues over time, with the line of 1 that stability
// stays below; where thresholds are given, the cells above them are
// outlined. Built window by window at the picture's own resolution, each
// cell the largest value of the windows and frequencies it covers, so that a
// brief peak is never lost and memory doesn't grow with the windows.

#include <QImage>
#include <QPainterPath>
#include <QRect>

#include <cstdint>
#include <string>
#include <vector>

namespace arflow {

struct TimeFrequencyAxes {
  std::string title;               // "gPDC over time: recording.edf"
  std::vector<std::string> names;  // NV
  int32_t windows = 0;
  int32_t n_freqs = 0;
  double first_time = 0;  // the first and last window's centre
  double last_time = 0;
  double top_frequency = 0.5;  // one step below it is the last frequency: Nyquist
  std::string time_unit;       // "s" or "samples"
  std::string frequency_unit;  // "Hz" or "cycles/sample"
};

// Where the picture of NV series puts its panels and curve, for a widget that shows it
// to tell what lies under the mouse.
struct TimeFrequencyPlaces {
  QSize image;
  QRect grid;   // the panels, row i and column j in cells of side `cell`
  double cell = 0;
  int gap = 0;  // between panels
  QRect curve;  // the largest modulus over time

  // The panel of row `to`, column `from`: time across, frequency up.
  QRectF Panel(int32_t to, int32_t from) const {
    return {grid.left() + from * cell + gap / 2.0, grid.top() + to * cell + gap / 2.0, cell - gap, cell - gap};
  }
};
TimeFrequencyPlaces PlacesOfTimeFrequency(int32_t NV);

class TimeFrequencyPicture {
 public:
  explicit TimeFrequencyPicture(TimeFrequencyAxes axes);

  // Window w's values in the layout of the measures (element (f NV + i) NV
  // + j: series j on series i at frequency f) and its largest modulus. Any
  // order of windows, from one thread at a time. With `thresholds` (in the
  // same layout) a cell that covers a value above its threshold is outlined.
  void AddWindow(int32_t w, const std::vector<double>& values, double largest_modulus,
                 const std::vector<double>* thresholds = nullptr);

  // One panel's cells at the picture's resolution, frequency up: what the
  // picture scales into that panel, and a window shows large.
  QImage Panel(int32_t to, int32_t from) const;
  // The curve of the largest modulus, a point per window, as Render draws it.
  QPainterPath ModulusCurve() const;

  // Needs a QGuiApplication (OffscreenGui of plot/grid_export.h).
  QImage Render() const;

 private:
  TimeFrequencyAxes axes_;
  int32_t columns_ = 0;  // cells across each panel
  int32_t rows_ = 0;     // cells up each panel
  std::vector<float> cells_;  // per pair (i NV + j), row-major rows_ x columns_; -1: none yet
  std::vector<bool> above_;   // like cells_: above its threshold somewhere
  bool with_thresholds_ = false;

  void DrawOutline(QPainter& painter, const QRectF& place, int32_t pair) const;
  double CurveTop() const;
  std::vector<double> modulus_;
};

// Writes the picture as PNG through the result file writer, so that it joins
// the run's set; throws std::runtime_error or FileError naming the file.
void SavePicturePng(const QImage& image, const std::string& path);

}  // namespace arflow
