/*
 * Builds and paints a chart of the information criteria against model order, with one curve per
 * criterion, its minimum marked, a dashed line at the order used and a legend in the upper right.
 * CriteriaChartOf turns an order table into curves and a padded value range. Framed raises the top
 * of that range so the legend sits above every value. Every function that places something repeats
 * this framing and the ChartFrame layout for the same area and font, so the positions it returns
 * match what PaintCriteriaChart paints. FPE is charted as its natural log.
 */
#include "plot/criteria_chart.h"

#include <QFontMetrics>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>

#include "plot/axis_ticks.h"
#include "plot/chart_frame.h"

namespace arflow {

namespace {

QString DisplayName(Criterion criterion) {
  switch (criterion) {
    case Criterion::kAic:
      return QStringLiteral("AIC");
    case Criterion::kBic:
      return QStringLiteral("BIC");
    case Criterion::kHq:
      return QStringLiteral("HQ");
    case Criterion::kFpe:
      return QStringLiteral("FPE (ln)");
  }
  return {};
}

QColor ColorOf(Criterion criterion) {
  switch (criterion) {
    case Criterion::kAic:
      return {20, 70, 170};
    case Criterion::kBic:
      return {180, 60, 20};
    case Criterion::kHq:
      return {30, 130, 60};
    case Criterion::kFpe:
      return {130, 50, 150};
  }
  return Qt::black;
}

// The x axis runs from order 1 to at least 2, so a single order still gives a nonzero span.
ChartAxes AxesOf(const CriteriaChart& chart) {
  ChartAxes axes;
  axes.title = QStringLiteral("Information criteria by order");
  axes.xName = QStringLiteral("Order p");
  axes.yName = QStringLiteral("Criterion");
  axes.xMin = 1;
  axes.xMax = std::max(chart.orders, 2);
  axes.yMin = chart.bottom;
  axes.yMax = chart.top;
  // At most ten steps are asked for, and fractional ticks are dropped because orders are whole.
  // For orders 1 to 3 the step comes out as 0.5, giving 1, 1.5, 2, 2.5 and 3, and the chart keeps
  // 1, 2 and 3.
  for (const double t : LinearTicks(axes.xMin, axes.xMax, std::min(chart.orders, 10)))
    if (t == std::round(t)) axes.xTicks.push_back(t);
  axes.yTicks = LinearTicks(axes.yMin, axes.yMax, 5);
  return axes;
}

// The legend's lines below the plot's top: its offset and its rows.
double LegendLines(const CriteriaChart& chart) { return static_cast<double>(chart.curves.size()) + 2; }

// The chart with its top raised so that every value lies below the legend,
// with half a line to spare.
CriteriaChart Framed(const CriteriaChart& chart, const QRect& area, const QFontMetrics& metrics) {
  CriteriaChart framed = chart;
  // The plot height is measured with the unraised range, before the top is moved.
  const double height = ChartFrame(area, metrics, AxesOf(chart)).plot().height();
  // The share of the plot's height taken by the legend plus half a line. Four curves (six legend
  // lines), 16-pixel lines and a 320-pixel plot give 6.5 * 16 / 320 = 0.325.
  const double share = height > 0 ? (LegendLines(chart) + 0.5) * metrics.height() / height : 0;
  // A chart too small for its legend keeps its range: the legend then covers it.
  if (share > 0 && share < 0.8) framed.top = (chart.top - share * chart.bottom) / (1 - share);
  return framed;
}

QRectF LegendBoxIn(const QRectF& plot, const CriteriaChart& chart, const QFontMetrics& metrics) {
  const int line = metrics.height();
  int width = 0;
  for (const CriterionCurve& curve : chart.curves) width = std::max(width, metrics.horizontalAdvance(curve.Legend()));
  return {plot.right() - width - 3 * line, plot.top() + 1.5 * line, width + 2.5 * line,
          (LegendLines(chart) - 1.5) * line};
}

}  // namespace

QString CriterionCurve::Legend() const {
  // A minimum of zero or less means the criterion chose no order: "BIC: minimum at 3" against "HQ:
  // no minimum".
  return minimum > 0 ? name + QStringLiteral(": minimum at %1").arg(minimum) : name + QStringLiteral(": no minimum");
}

CriteriaChart CriteriaChartOf(const OrderTable& table, int32_t orderUsed) {
  CriteriaChart chart;
  // An empty table gives zero orders, and painting then shows a note instead of curves.
  chart.orders = static_cast<int32_t>(table.rows.size());
  chart.orderUsed = orderUsed;
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  for (const Criterion c : kCriteria) {
    CriterionCurve curve{c, DisplayName(c), ColorOf(c), {}, table.Chosen(c)};
    for (const OrderCriteria& row : table.rows) {
      // An FPE of zero or below gives -inf or NaN. The value is kept in the curve but left out of
      // the range and out of the drawn line.
      const double v = c == Criterion::kFpe ? std::log(row.fpe) : row.Value(c);
      curve.values.push_back(v);
      if (std::isfinite(v)) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    }
    chart.curves.push_back(std::move(curve));
  }
  // With no finite value at all, the range collapses to 0, and padding then gives -0.5 to 0.5.
  if (lo > hi) lo = hi = 0;
  // Five percent of the span is added on each side, so values from 100 to 120 are charted from 99
  // to 121.
  const double pad = hi > lo ? 0.05 * (hi - lo) : 0.5;
  chart.bottom = lo - pad;
  chart.top = hi + pad;
  return chart;
}

QPointF CurvePoint(const CriteriaChart& chart, const CriterionCurve& curve, int32_t order, const QRect& area,
                   const QFontMetrics& metrics) {
  // Builds the frame the same way painting does, so the point lands on the painted curve. order
  // counts from 1 and has to be within values.
  const ChartFrame frame(area, metrics, AxesOf(Framed(chart, area, metrics)));
  return frame.At(order, curve.values[static_cast<std::size_t>(order - 1)]);
}

QPointF MinimumMarker(const CriteriaChart& chart, const CriterionCurve& curve, const QRect& area,
                      const QFontMetrics& metrics) {
  // Needs a curve with a minimum of at least 1, since the minimum indexes values[minimum - 1].
  return CurvePoint(chart, curve, curve.minimum, area, metrics);
}

QRectF LegendBox(const CriteriaChart& chart, const QRect& area, const QFontMetrics& metrics) {
  const ChartFrame frame(area, metrics, AxesOf(Framed(chart, area, metrics)));
  return LegendBoxIn(frame.plot(), chart, metrics);
}

void PaintCriteriaChart(QPainter& painter, const QRect& area, const CriteriaChart& given) {
  const QFontMetrics metrics(painter.font());
  const CriteriaChart chart = Framed(given, area, metrics);
  const ChartFrame frame(area, metrics, AxesOf(chart));
  frame.Draw(painter);
  const QRectF plot = frame.plot();
  if (plot.width() < 4 || plot.height() < 4) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (chart.orders == 0) {
    painter.drawText(plot, Qt::AlignCenter, QStringLiteral("No order could be estimated"));
    painter.restore();
    return;
  }

  // An order used outside 1 to orders, such as 0, draws no dashed line.
  if (chart.orderUsed >= 1 && chart.orderUsed <= chart.orders) {
    const double x = frame.At(chart.orderUsed, chart.bottom).x();
    painter.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(x + 4, plot.top() + 2, plot.right() - x - 4, metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop, QStringLiteral("order used: %1").arg(chart.orderUsed));
  }

  for (const CriterionCurve& curve : chart.curves) {
    QPolygonF line;
    // Non-finite values are skipped, so the line joins the nearest finite points across the gap.
    for (std::size_t k = 0; k < curve.values.size(); ++k)
      if (std::isfinite(curve.values[k])) line.append(frame.At(static_cast<double>(k + 1), curve.values[k]));
    // ln FPE runs close to AIC: dashed, and its minimum a ring, so that AIC
    // shows through.
    const bool fpe = curve.criterion == Criterion::kFpe;
    painter.setPen(QPen(curve.color, 1.5, fpe ? Qt::DashLine : Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(line);
    // The 7-pixel FPE ring is wider than the 4.5-pixel dots, so a minimum shared with AIC shows
    // both markers.
    if (curve.minimum > 0) {
      const QPointF at = frame.At(curve.minimum, curve.values[static_cast<std::size_t>(curve.minimum - 1)]);
      if (fpe) {
        painter.setPen(QPen(curve.color, 2));
        painter.drawEllipse(at, 7, 7);
      } else {
        painter.setPen(QPen(curve.color, 1.5));
        painter.setBrush(curve.color);
        painter.drawEllipse(at, 4.5, 4.5);
      }
    }
  }

  // The legend in the upper right corner, one line per criterion.
  const int line = metrics.height();
  const QRectF box = LegendBoxIn(plot, chart, metrics);
  // The longest legend text width, recovered from the box.
  const double width = box.width() - 2.5 * line;
  painter.setPen(QColor(185, 185, 185));
  painter.setBrush(QColor(255, 255, 255, 230));
  painter.drawRect(box);
  // Rows are one line apart, the first three quarters of a line below the box's top. With four
  // curves, the last row sits 3.75 lines down a 4.5-line box.
  double y = box.top() + 0.75 * line;
  for (const CriterionCurve& curve : chart.curves) {
    const bool fpe = curve.criterion == Criterion::kFpe;
    painter.setPen(QPen(curve.color, 1.5, fpe ? Qt::DashLine : Qt::SolidLine));
    painter.drawLine(QPointF(box.left() + 0.3 * line, y), QPointF(box.left() + 1.5 * line, y));
    painter.setPen(QPen(curve.color, 1.5));
    // The legend's marker repeats the chart's: a white ring for FPE, a filled dot for the rest.
    painter.setBrush(fpe ? QBrush(Qt::white) : QBrush(curve.color));
    painter.drawEllipse(QPointF(box.left() + 0.9 * line, y), 3, 3);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(box.left() + 2 * line, y - line / 2.0, width + line, line), Qt::AlignLeft | Qt::AlignVCenter,
                     curve.Legend());
    y += line;
  }
  painter.restore();
}

}  // namespace arflow
