#pragma once

// The grid of spectra on screen: hovering a panel tells the pair, the
// frequency and the value there; a click asks for that pair large.

#include <QWidget>

#include <optional>

#include "plot/grid_layout.h"
#include "plot/spectra_grid.h"

namespace arflow {

class SpectraGridWidget : public QWidget {
  Q_OBJECT

 public:
  explicit SpectraGridWidget(QWidget* parent = nullptr);

  // `grid` must outlive its use here; nullptr shows a hint instead.
  void SetGrid(const SpectraGrid* grid);
  const SpectraGrid* Grid() const { return grid_; }
  void SetAxis(const FrequencyAxis& axis);

  GridLayout Layout() const {
    return grid_ ? GridLayout(size(), grid_->NV(), grid_->WidestSeriesName()) : GridLayout(size(), 1);
  }
  // What hovering `point` tells, empty off the panels.
  QString DescribeAt(QPoint point) const;

 signals:
  void hovered(const QString& text);
  void panelClicked(arflow::PanelIndex panel);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  const SpectraGrid* grid_ = nullptr;
  FrequencyAxis axis_;
};

}  // namespace arflow
