#pragma once

// A chart with labelled axes, shared by the pictures of the Model tab: where
// a value lands, and the title, guides, ticks and axis names drawn around the
// plot.

#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QString>

#include <vector>

namespace arflow {

struct ChartAxes {
  QString title;
  QString xName;
  QString yName;
  double xMin = 0;
  double xMax = 1;
  double yMin = 0;
  double yMax = 1;
  std::vector<double> xTicks;
  std::vector<double> yTicks;
};

class ChartFrame {
 public:
  // The plot takes what is left of `area` after the title above, the tick
  // labels and the axis names, in the painter's font. With `square` the plot
  // is the largest square that fits, centred.
  ChartFrame(const QRect& area, const QFontMetrics& metrics, const ChartAxes& axes, bool square = false);

  const QRectF& plot() const { return plot_; }
  // The point of (x, y) in the plot, y growing upwards.
  QPointF At(double x, double y) const;

  // The white background, title, guides at the ticks, tick labels, frame and
  // axis names.
  void Draw(QPainter& painter) const;

 private:
  QRect area_;
  ChartAxes axes_;
  int line_ = 0;
  QRectF plot_;
};

// "3", "0.25", "-1.5e-05": four significant digits.
QString ChartNumber(double value);

}  // namespace arflow
