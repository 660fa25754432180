/*
 * Draws a SpectraGrid it doesn't own and turns the mouse into text and signals. Each hover
 * rebuilds the layout from the widget's size, then asks the grid for the pair's name and, at the
 * frequency index under the cursor, its value, threshold and p. A left release emits the panel
 * under it. SetGrid and SetAxis only store and schedule a repaint, so the grid passed must stay
 * alive until it is replaced.
 */
#include "app/viewer/spectra_grid_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "plot/grid_painter.h"

namespace arflow {

SpectraGridWidget::SpectraGridWidget(QWidget* parent) : QWidget(parent) {
  // Move events must arrive without a button held, or hovering would never describe anything.
  setMouseTracking(true);
  setMinimumSize(320, 320);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void SpectraGridWidget::SetGrid(const SpectraGrid* grid) {
  grid_ = grid;
  update();
}

void SpectraGridWidget::SetAxis(const FrequencyAxis& axis) {
  axis_ = axis;
  update();
}

QString SpectraGridWidget::DescribeAt(QPoint point) const {
  if (grid_ == nullptr) return {};
  const GridLayout layout = Layout();
  const std::optional<PanelIndex> panel = layout.PanelAt(point);
  if (!panel) return {};
  const QString name = grid_->PanelName(panel->to, panel->from);
  // With no frequency lines there is no index to look up, so only the pair's name is told.
  if (grid_->NumLines() == 0) return name;
  // T is the frequency index under the cursor's x inside the panel's plot area, out of NumLines
  // lines; FrequencyOfIndex turns it back into the frequency that the axis formats.
  const int32_t T = FrequencyIndexAt(layout.plotArea(panel->to, panel->from), point.x(), grid_->NumLines());
  const std::optional<real> value = grid_->ValueAt(panel->to, panel->from, T);
  QString text = name + QStringLiteral(" · ") + axis_.Format(FrequencyOfIndex(T, grid_->NumLines())) +
                 QStringLiteral(" · ") + (value ? QString::number(*value, 'g', 5) : QStringLiteral("no data"));
  const std::optional<real> threshold = grid_->ThresholdAt(panel->to, panel->from, T);
  if (threshold) text += QStringLiteral(" · threshold ") + QString::number(*threshold, 'g', 3);
  if (const std::optional<real> p = grid_->PValueAt(panel->to, panel->from, T))
    text += QStringLiteral(" · p ") + QString::number(*p, 'g', 2);
  return text;
}

void SpectraGridWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto hint = [&](const QString& text) {
    painter.fillRect(rect(), palette().window());
    painter.drawText(rect(), Qt::AlignCenter, text);
  };
  if (grid_ == nullptr) {
    hint(QStringLiteral("No results: use \"Open results…\""));
    return;
  }
  // No fault may leave a handler into Qt's event loop; the panel says what went wrong.
  try {
    PaintSpectraGrid(painter, Layout(), *grid_, axis_);
  } catch (const std::exception& e) {
    hint(QStringLiteral("Can't draw the grid: ") + QString::fromLocal8Bit(e.what()));
  }
}

void SpectraGridWidget::mouseMoveEvent(QMouseEvent* event) {
  try {
    const QString text = DescribeAt(event->position().toPoint());
    if (text.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(event->globalPosition().toPoint(), text, this);
    }
    // Emitted even when empty, so listeners clear their text off the panels.
    emit hovered(text);
  } catch (const std::exception&) {
    // Hovering only informs: without memory for the text there is nothing to tell.
  }
}

void SpectraGridWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (grid_ == nullptr || event->button() != Qt::LeftButton) return;
  if (const std::optional<PanelIndex> panel = Layout().PanelAt(event->position().toPoint())) emit panelClicked(*panel);
}

// No more move events come once the mouse has left, so the hover text is cleared here.
void SpectraGridWidget::leaveEvent(QEvent*) { emit hovered(QString()); }

}  // namespace arflow
