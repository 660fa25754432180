/*
 * Lays out a chart inside a rectangle and draws the frame around its plot. The constructor
 * measures the widest y tick label to size the margins and fixes the plot rectangle. At maps data
 * values into that rectangle, and Draw paints the background, title, guides, ticks, frame and axis
 * names. Equal inputs give an equal plot, so callers that build a frame only to locate points
 * agree with the frame that paints.
 */
#include "plot/chart_frame.h"

#include <QFontMetrics>

#include <algorithm>

namespace arflow {

namespace {

// Light grey for the guides behind the data, a darker grey for the plot's border.
const QColor kGuideColor{225, 225, 225};
const QColor kFrameColor{185, 185, 185};

}  // namespace

// The 'g' format switches to exponent form for very small or very large values, so 0.000015 prints
// as "1.5e-05".
QString ChartNumber(double value) { return QString::number(value, 'g', 4); }

ChartFrame::ChartFrame(const QRect& area, const QFontMetrics& metrics, const ChartAxes& axes, bool square)
    : area_(area), axes_(axes), line_(metrics.height()) {
  int labelWidth = 0;
  for (const double t : axes_.yTicks) labelWidth = std::max(labelWidth, metrics.horizontalAdvance(ChartNumber(t)));
  // Margins are counted in font lines: on the left, the label width plus two lines for the rotated
  // axis name; two lines above for the title; one on the right; three below for the tick labels
  // and the x axis name. With 16-pixel lines and 40-pixel labels, a 400x300 area leaves a 312x220
  // plot.
  QRectF plot = QRectF(area).adjusted(labelWidth + 2 * line_, 2 * line_, -line_, -3 * line_);
  if (square) {
    // Clamped at zero, so an area smaller than its margins gives an empty square rather than a
    // negative one. In the example above, the square is 220x220, centred.
    const double side = std::max(0.0, std::min(plot.width(), plot.height()));
    plot = QRectF(plot.center().x() - side / 2, plot.center().y() - side / 2, side, side);
  }
  plot_ = plot;
}

QPointF ChartFrame::At(double x, double y) const {
  const double xSpan = axes_.xMax - axes_.xMin;
  const double ySpan = axes_.yMax - axes_.yMin;
  // A zero or reversed span puts every value in the middle of that axis instead of dividing by the
  // span. y is subtracted from the bottom because screen y grows downwards.
  return {plot_.left() + (xSpan > 0 ? (x - axes_.xMin) / xSpan : 0.5) * plot_.width(),
          plot_.bottom() - (ySpan > 0 ? (y - axes_.yMin) / ySpan : 0.5) * plot_.height()};
}

void ChartFrame::Draw(QPainter& painter) const {
  painter.save();
  painter.fillRect(area_, Qt::white);
  QFont bold = painter.font();
  bold.setBold(true);
  painter.setFont(bold);
  painter.setPen(Qt::black);
  // The title is drawn before the size check, so even a chart too small to plot shows it.
  painter.drawText(QRect(area_.left(), area_.top(), area_.width(), 2 * line_), Qt::AlignCenter, axes_.title);
  painter.restore();
  // Below four pixels there is no room for guides and ticks, so only the background and title
  // appear.
  if (plot_.width() < 4 || plot_.height() < 4) return;

  painter.save();
  const double tick = line_ / 3.0;
  for (const double t : axes_.xTicks) {
    const double x = At(t, axes_.yMin).x();
    painter.setPen(kGuideColor);
    painter.drawLine(QPointF(x, plot_.top()), QPointF(x, plot_.bottom()));
    painter.setPen(Qt::black);
    painter.drawLine(QPointF(x, plot_.bottom()), QPointF(x, plot_.bottom() + tick));
    // Each x label sits in a 100-pixel box centred on its tick, half a line below the plot.
    painter.drawText(QRectF(x - 50, plot_.bottom() + line_ / 2.0, 100, line_), Qt::AlignHCenter | Qt::AlignTop,
                     ChartNumber(t));
  }
  for (const double t : axes_.yTicks) {
    const double y = At(axes_.xMin, t).y();
    painter.setPen(kGuideColor);
    painter.drawLine(QPointF(plot_.left(), y), QPointF(plot_.right(), y));
    painter.setPen(Qt::black);
    painter.drawLine(QPointF(plot_.left() - tick, y), QPointF(plot_.left(), y));
    // The y labels are right-aligned and end half a line left of the plot.
    painter.drawText(QRectF(area_.left(), y - line_ / 2.0, plot_.left() - area_.left() - line_ / 2.0, line_),
                     Qt::AlignRight | Qt::AlignVCenter, ChartNumber(t));
  }
  painter.setPen(kFrameColor);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(plot_);

  painter.setPen(Qt::black);
  painter.drawText(QRectF(plot_.left(), plot_.bottom() + 1.5 * line_, plot_.width(), 1.5 * line_), Qt::AlignCenter,
                   axes_.xName);
  // The y axis name is turned a quarter turn anticlockwise and centred on the plot's height.
  // restore undoes the transform.
  painter.translate(area_.left() + line_ * 3 / 4.0, plot_.center().y());
  painter.rotate(-90);
  painter.drawText(QRectF(-plot_.height() / 2.0, -line_ / 2.0, plot_.height(), line_), Qt::AlignCenter, axes_.yName);
  painter.restore();
}

}  // namespace arflow
