#include "app/viewer/pair_dialog.h"

#include <QPainter>

#include "plot/grid_painter.h"

namespace arflow {

PairDialog::PairDialog(std::shared_ptr<const ResultSet> results, Measure measure, PanelIndex pair,
                       const FrequencyAxis& axis, QWidget* parent)
    : QDialog(parent), results_(std::move(results)), grid_(*results_, measure), pair_(pair), axis_(axis) {
  setWindowTitle(grid_.PanelName(pair.to, pair.from) + QStringLiteral(" · ") + grid_.Name());
  setAttribute(Qt::WA_DeleteOnClose);
  resize(760, 500);
}

void PairDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // No fault may leave a handler into Qt's event loop; the window says what went wrong.
  try {
    PaintPairPlot(painter, rect(), grid_, pair_, axis_);
  } catch (const std::exception& e) {
    painter.drawText(rect(), Qt::AlignCenter,
                     QStringLiteral("Can't draw the pair: ") + QString::fromLocal8Bit(e.what()));
  }
}

}  // namespace arflow
