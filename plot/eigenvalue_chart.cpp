/*
 * Paints a square complex plane through ChartFrame, sized by EigenvaluePlotRadius so that the unit
 * circle and the largest eigenvalue both fit. It then adds the axes, the dashed unit circle and
 * one dot per eigenvalue, clipped to the plot, and restores the painter's state afterwards.
 */
#include "plot/eigenvalue_chart.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

#include "plot/axis_ticks.h"
#include "plot/chart_frame.h"

namespace arflow {

namespace {

const QColor kInsideColor{20, 70, 170};
const QColor kOutsideColor{200, 30, 30};

}  // namespace

double EigenvaluePlotRadius(const Stability& stability) {
  // A non-finite largest modulus counts as 0, which leaves the radius at 1.1; a largest modulus of
  // 2 gives 2.2.
  const double largest = std::isfinite(stability.largest_modulus) ? stability.largest_modulus : 0;
  return 1.1 * std::max(1.0, largest);
}

void PaintEigenvalueChart(QPainter& painter, const QRect& area, const Stability& stability) {
  const double r = EigenvaluePlotRadius(stability);
  ChartAxes axes;
  axes.title = QStringLiteral("Eigenvalues of the companion matrix");
  axes.xName = QStringLiteral("Real part");
  axes.yName = QStringLiteral("Imaginary part");
  axes.xMin = axes.yMin = -r;
  axes.xMax = axes.yMax = r;
  axes.xTicks = axes.yTicks = LinearTicks(-r, r, 4);
  const ChartFrame frame(area, QFontMetrics(painter.font()), axes, true);
  frame.Draw(painter);
  if (frame.plot().width() < 4) return;

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setClipRect(frame.plot());
  painter.setPen(QPen(Qt::gray, 1));
  painter.drawLine(frame.At(-r, 0), frame.At(r, 0));
  painter.drawLine(frame.At(0, -r), frame.At(0, r));
  painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
  painter.setBrush(Qt::NoBrush);
  const QPointF centre = frame.At(0, 0);
  // The unit circle's radius in pixels, measured along the real axis.
  const double unit = frame.At(1, 0).x() - centre.x();
  painter.drawEllipse(centre, unit, unit);
  for (const std::complex<double>& z : stability.eigenvalues) {
    // A modulus of exactly 1 counts as outside.
    const QColor color = std::abs(z) < 1 ? kInsideColor : kOutsideColor;
    painter.setPen(QPen(color.darker(130), 1));
    painter.setBrush(color);
    painter.drawEllipse(frame.At(z.real(), z.imag()), 3.5, 3.5);
  }
  painter.restore();
}

}  // namespace arflow
