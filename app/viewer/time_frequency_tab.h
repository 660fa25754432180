#pragma once

// A run over time (--window) in the results window: the time-frequency grid
// of one measure (plot/time_frequency_picture.h) with the cells above the
// thresholds outlined where the run wrote them and the largest modulus over
// time below it; hovering a panel tells the pair, the time, the frequency
// and the value there, a click shows the pair large; beside it, the
// ordinary grid of spectra at the window the time slider picks.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "analysis/results/connectivity_netcdf_reader.h"
#include "plot/grid_layout.h"
#include "plot/spectra_grid.h"
#include "plot/time_frequency_picture.h"

class QLabel;
class QSlider;

namespace arflow {

class SpectraGridWidget;
class TimeFrequencyView;

class TimeFrequencyTab : public QWidget {
  Q_OBJECT

 public:
  explicit TimeFrequencyTab(QWidget* parent = nullptr);
  ~TimeFrequencyTab() override;

  // Reads the measure's file at `path` (NAME-iCoh.nc or NAME-gPDC.nc), its
  // threshold file when there, and NAME-models.nc beside it, and shows
  // them. Throws std::runtime_error naming the file that can't be read;
  // what the tab showed stays then.
  void Open(const std::string& path);

  // "gPDC over time".
  QString Title() const;
  // The path of the file shown without its suffix, and the picture drawn.
  std::string Stem() const;
  QImage Image() const;
  // The panels drawn: one for each ordered pair of distinct series.
  int32_t PanelCount() const;
  // The picture on screen, and what hovering `point` on it tells: empty
  // off the panels.
  QWidget* Picture() const;
  QString DescribeAt(QPoint point) const;
  // The panel under `point`, if any.
  std::optional<PanelIndex> PanelAt(QPoint point) const;
  // Where the picture on screen shows the cell of window t and frequency f
  // in the panel of row `to` and column `from` (1-based).
  QPoint PointOf(int32_t to, int32_t from, int32_t t, int32_t f) const;
  QSlider* TimeSlider() const { return slider_; }
  SpectraGridWidget* WindowGrid() const { return windowGrid_; }
  // The largest modulus over time as the picture draws it.
  QPainterPath ModulusCurve() const;

 signals:
  void hovered(const QString& text);
  void panelClicked(arflow::PanelIndex panel);

 private:
  void ShowWindow(int32_t t);

  struct Shown;
  std::unique_ptr<Shown> shown_;
  TimeFrequencyView* view_ = nullptr;
  QSlider* slider_ = nullptr;
  QLabel* windowLabel_ = nullptr;
  SpectraGridWidget* windowGrid_ = nullptr;

  friend class TimeFrequencyView;
  friend QWidget* ShowTimeFrequencyPair(const TimeFrequencyTab& tab, PanelIndex pair, QWidget* parent);
};

// The pair of row `to` and column `from` of the tab's picture, large, in a
// window of its own.
QWidget* ShowTimeFrequencyPair(const TimeFrequencyTab& tab, PanelIndex pair, QWidget* parent);

}  // namespace arflow
