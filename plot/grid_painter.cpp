/*
 * Draws the spectra grid and a single enlarged panel. PaintSpectraGrid clears the picture and
 * writes the title with the significance legend beside it, the headings and the axis note. It then
 * frames and fills each panel and draws its ticks, shading, curve and dashed threshold in that
 * order, so each lies over the one before. PaintPairPlot draws one panel with labelled axes,
 * reusing the same shading, curve and threshold helpers on the inside of its frame. Values map
 * into an area between the curve's bottom and top, with the bottom on the last pixel row.
 */
#include "plot/grid_painter.h"

#include <QFontMetrics>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "plot/axis_ticks.h"
#include "plot/curve_columns.h"

namespace arflow {

namespace {

const QColor kFrameColor{185, 185, 185};
const QColor kPanelColor{255, 255, 255};
const QColor kDiagonalColor{247, 242, 234};
const QColor kEmptyColor{232, 232, 232};
const QColor kGuideColor{225, 225, 225};

// The polyline of a curve in `area`. Fewer samples than pixel columns stand at
// their exact places, so a large view stays smooth; more are reduced to one
// or two vertices per column.
QPolygonF CurvePolyline(const PanelCurve& curve, const QRect& area) {
  const double span = curve.top - curve.bottom;
  const double height = area.height() - 1;
  // Values are clamped into the curve's range, so those outside stick to the edges. With an area
  // top of 10, an area height of 101 and a range of 0 to 1, a value of 0.25 lands at 10 + 75 + 0.5
  // = 85.5.
  const auto y = [&](real value) {
    return area.top() + (1 - std::clamp((value - curve.bottom) / span, 0.0, 1.0)) * height + 0.5;
  };
  QPolygonF line;
  const auto n = static_cast<int64_t>(curve.values.size());
  if (n <= area.width()) {
    // The first sample sits at the left column and the last at the right, so 11 samples across 101
    // columns stand 10 pixels apart. A lone sample takes the middle column, as CurveColumns would
    // give it. Non-finite samples are left out, and the line bridges them.
    const double step = n > 1 ? (area.width() - 1) / static_cast<double>(n - 1) : 0;
    const double first = n > 1 ? 0 : ColumnOfSample(0, n, area.width());
    for (int64_t t = 0; t < n; ++t) {
      const real v = curve.values[static_cast<std::size_t>(t)];
      if (std::isfinite(v)) line.append(QPointF(area.left() + first + static_cast<double>(t) * step + 0.5, y(v)));
    }
    return line;
  }
  const std::vector<CurveVertex> vertices = CurveColumns(curve.values, area.width());
  line.reserve(static_cast<qsizetype>(vertices.size()));
  for (const CurveVertex& v : vertices) line.append(QPointF(area.left() + v.column + 0.5, y(v.value)));
  return line;
}

void DrawCurve(QPainter& painter, const PanelCurve& curve, const QRect& area, const QPen& pen) {
  const QPolygonF line = CurvePolyline(curve, area);
  painter.setPen(pen);
  // A lone vertex has no segment to stroke, so it is drawn as a point.
  if (line.size() == 1) {
    painter.drawPoint(line.front());
  } else {
    painter.drawPolyline(line);
  }
}

// The band of the interval and the shade above the threshold, drawn before
// the curve so that it stays on top.
void DrawSignificanceUnder(QPainter& painter, const PanelCurve& curve, const QRect& area) {
  const double span = curve.top - curve.bottom;
  const double height = area.height() - 1;
  const auto y = [&](real value) {
    return area.top() + (1 - std::clamp((value - curve.bottom) / span, 0.0, 1.0)) * height + 0.5;
  };
  // A rectangle of whole pixels per column: filling one costs a fraction of
  // stroking a line, and a large grid has a hundred thousand of them.
  const auto fill = [&](const std::vector<ColumnSpan>& spans, const QColor& color) {
    for (const ColumnSpan& s : spans) {
      // Both ends are whole rows and inclusive: an upper at 20.5 and a lower at 30.5 fill rows 20
      // to 30, which is 11 pixels.
      const int top = static_cast<int>(std::floor(y(s.upper)));
      const int bottom = static_cast<int>(std::floor(y(s.lower)));
      painter.fillRect(QRect(area.left() + s.column, top, 1, bottom - top + 1), color);
    }
  };
  if (!curve.low.empty()) fill(ColumnSpans(curve.low, curve.high, area.width()), kIntervalColor);
  // The shade goes over the band and covers only the places where the values lie above the
  // threshold.
  if (!curve.threshold.empty()) fill(ColumnSpans(curve.threshold, curve.values, area.width()), kAboveThresholdColor);
}

void DrawThreshold(QPainter& painter, const PanelCurve& curve, const QRect& area, double width) {
  if (curve.threshold.empty()) return;
  // A copy keeps the curve's range, so the threshold is scaled and reduced to columns exactly as
  // the curve is.
  PanelCurve threshold = curve;
  threshold.values = curve.threshold;
  QPen pen(kThresholdColor, width);
  pen.setStyle(Qt::DashLine);
  DrawCurve(painter, threshold, area, pen);
}

// With one frequency line or none, the axis runs to 0.5.
double LastFrequency(int32_t numLines) { return numLines > 1 ? FrequencyOfIndex(numLines, numLines) : 0.5; }

QString AxisNote(const SpectraGrid& grid, const FrequencyAxis& axis) {
  return QStringLiteral("Rows: to · columns: from · frequency 0 to %1 · %2 0 to %3 · diagonal: log power")
      .arg(axis.Format(LastFrequency(grid.NumLines())), QString::fromLatin1(MeasureName(grid.measure())),
           QString::number(grid.Top(), 'g', 4));
}


// Four significant digits; 'g' switches to an exponent for very large or very small values.
QString TickLabel(double value) { return QString::number(value, 'g', 4); }

// Short marks inward from the left edge, so that a panel read alone still
// shows its scale; those at the edges would vanish into the frame.
void DrawPanelTicks(QPainter& painter, const PanelCurve& curve, const QRect& area) {
  const double span = curve.top - curve.bottom;
  // The negated test also stops a NaN span.
  if (!(span > 0) || area.height() < 8) return;
  const std::vector<double> ticks =
      curve.logScale ? LogTicks(curve.bottom, curve.top)
                     : std::vector<double>{curve.bottom + 0.25 * span, curve.bottom + 0.5 * span,
                                           curve.bottom + 0.75 * span};
  // A 100-pixel area gives ticks 4 pixels long; 300 pixels would give 12, capped at 6.
  const int length = std::clamp(area.width() / 25, 2, 6);
  painter.setPen(kTickColor);
  for (const double t : ticks) {
    // The same mapping as in CurvePolyline, but unclamped and rounded to a whole row; ticks on or
    // past the top and bottom rows are then dropped.
    const int y = static_cast<int>(std::floor(area.top() + (1 - (t - curve.bottom) / span) * (area.height() - 1) + 0.5));
    if (y <= area.top() || y >= area.bottom()) continue;
    painter.drawLine(area.left(), y, area.left() + length - 1, y);
  }
}

}  // namespace

// Tries the wordings from longest to shortest and returns the first that fits width. The result is
// empty when none fits or when the grid has no thresholds.
QString SignificanceLegend(const SpectraGrid& grid, const QFontMetrics& metrics, int width) {
  if (!grid.HasThresholds()) return {};
  const bool band = grid.HasIntervals();
  const QString forms[] = {
      QStringLiteral("dashed: null threshold · shaded: above it") +
          (band ? QStringLiteral(" · band: confidence interval") : QString()),
      QStringLiteral("dashed: threshold · shaded: above") + (band ? QStringLiteral(" · band: interval") : QString()),
      QStringLiteral("- - threshold") + (band ? QStringLiteral(" · band: interval") : QString()),
  };
  for (const QString& form : forms)
    if (metrics.horizontalAdvance(form) <= width) return form;
  return {};
}

void PaintSpectraGrid(QPainter& painter, const GridLayout& layout, const SpectraGrid& grid, const FrequencyAxis& axis) {
  painter.save();
  // Antialiasing stays off so that the one-pixel fills and cosmetic lines land on whole pixels.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(QRect(QPoint(0, 0), layout.size()), Qt::white);

  painter.setPen(Qt::black);
  painter.setFont(layout.titleFont());
  painter.drawText(layout.title(), Qt::AlignLeft | Qt::AlignVCenter, grid.Title());
  // The title plus four spaces is reserved, and the legend gets only the rest of the title's
  // width, so the two don't overlap.
  const int titleWidth = QFontMetrics(layout.titleFont()).horizontalAdvance(grid.Title() + QStringLiteral("    "));
  painter.setFont(layout.font());
  painter.drawText(layout.title(), Qt::AlignRight | Qt::AlignVCenter,
                   SignificanceLegend(grid, QFontMetrics(layout.font()), layout.title().width() - titleWidth));
  const int nv = grid.NV();
  for (int32_t k = 1; k <= nv; ++k) {
    const QString name = grid.SeriesName(k);
    const QString from = layout.wordsInColumnHeadings() ? QStringLiteral("from %1").arg(name) : name;
    painter.drawText(layout.columnHeading(k), Qt::AlignHCenter | Qt::AlignBottom, from);
    // Half the font size is left free between a row heading and its panels.
    painter.drawText(layout.rowHeading(k).adjusted(0, 0, -layout.font().pixelSize() / 2, 0),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("to %1").arg(name));
  }
  if (!layout.wordsInColumnHeadings())
    painter.drawText(layout.corner(), Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("from"));
  painter.drawText(layout.note(), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(layout.font()).elidedText(AxisNote(grid, axis), Qt::ElideRight, layout.note().width()));

  QPen measurePen(kMeasureCurveColor, 0);
  QPen powerPen(kPowerCurveColor, 0);
  for (int32_t to = 1; to <= nv; ++to) {
    for (int32_t from = 1; from <= nv; ++from) {
      const QRect frame = layout.panel(to, from);
      const QRect area = layout.plotArea(to, from);
      const PanelCurve curve = grid.Curve(to, from);
      painter.setPen(kFrameColor);
      // A stroked rectangle covers one pixel more than its size, so shrinking it by one keeps the
      // frame inside the panel.
      painter.drawRect(frame.adjusted(0, 0, -1, -1));
      painter.fillRect(area, curve.values.empty() ? kEmptyColor : to == from ? kDiagonalColor : kPanelColor);
      if (!curve.values.empty() && area.width() > 0 && area.height() > 0) {
        DrawPanelTicks(painter, curve, area);
        DrawSignificanceUnder(painter, curve, area);
        DrawCurve(painter, curve, area, to == from ? powerPen : measurePen);
        DrawThreshold(painter, curve, area, 0);
      }
    }
  }
  painter.restore();
}

void PaintPairPlot(QPainter& painter, const QRect& area, const SpectraGrid& grid, PanelIndex pair,
                   const FrequencyAxis& axis) {
  painter.save();
  painter.fillRect(area, Qt::white);
  QFont font = painter.font();
  // An 800 by 600 area gives 15 pixels; very small or very large areas stay within 11 to 16.
  font.setPixelSize(std::clamp(std::min(area.width(), area.height()) / 40, 11, 16));
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const int line = metrics.height();

  const PanelCurve curve = grid.Curve(pair.to, pair.from);
  std::vector<double> yTicks =
      curve.logScale ? LogTicks(curve.bottom, curve.top) : LinearTicks(curve.bottom, curve.top, 5);
  int labelWidth = 0;
  // On a log scale the range and ticks are in powers of ten, so the label shows 10 to the power of
  // the tick.
  const auto yLabel = [&](double t) { return TickLabel(curve.logScale ? std::pow(10.0, t) : t); };
  for (const double t : yTicks) labelWidth = std::max(labelWidth, metrics.horizontalAdvance(yLabel(t)));
  // Room on the left for the tick labels, two lines above for the title, and three below for the
  // frequency labels and the axis name.
  const QRect plot = area.adjusted(labelWidth + 2 * line, 2 * line, -line * 3 / 2, -3 * line);
  if (plot.width() < 4 || plot.height() < 4) {
    painter.restore();
    return;
  }

  painter.setPen(Qt::black);
  QFont bold = font;
  bold.setBold(true);
  painter.setFont(bold);
  painter.drawText(QRect(area.left(), area.top(), area.width(), 2 * line), Qt::AlignCenter,
                   grid.PanelName(pair.to, pair.from) + QStringLiteral(" · ") + grid.Name());
  painter.setFont(font);

  // The curve fills the frame's inside; the ticks are placed on the same pixel columns and rows.
  const QRect inner = plot.adjusted(1, 1, -1, -1);
  // The last frequency is scaled into the axis unit, so the ticks fall on round values in that
  // unit. xOf puts 0 on the first inner column and the last frequency on the last one, matching
  // where CurvePolyline places the end samples when they are fewer than the columns.
  const double lastFrequency = LastFrequency(grid.NumLines()) * axis.Scale();
  const auto xOf = [&](double f) { return inner.left() + f / lastFrequency * (inner.width() - 1) + 0.5; };
  const auto yOf = [&](double v) {
    return inner.top() + (1 - (v - curve.bottom) / (curve.top - curve.bottom)) * (inner.height() - 1) + 0.5;
  };
  for (const double t : LinearTicks(0, lastFrequency, 6)) {
    const double x = xOf(t);
    painter.setPen(kGuideColor);
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    painter.setPen(Qt::black);
    painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + line / 3.0));
    // Each label is centred in a box 100 pixels wide around its tick.
    painter.drawText(QRectF(x - 50, plot.bottom() + line / 2.0, 100, line), Qt::AlignHCenter | Qt::AlignTop,
                     TickLabel(t));
  }
  for (const double t : yTicks) {
    const double y = yOf(t);
    painter.setPen(kGuideColor);
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    painter.setPen(Qt::black);
    painter.drawLine(QPointF(plot.left() - line / 3.0, y), QPointF(plot.left(), y));
    painter.drawText(QRectF(plot.left() - labelWidth - line / 2.0, y - line / 2.0, labelWidth, line),
                     Qt::AlignRight | Qt::AlignVCenter, yLabel(t));
  }
  painter.setPen(kFrameColor);
  painter.drawRect(plot.adjusted(0, 0, -1, -1));

  painter.setPen(Qt::black);
  painter.drawText(QRect(plot.left(), area.bottom() - line * 3 / 2, plot.width(), line * 3 / 2), Qt::AlignCenter,
                   QStringLiteral("Frequency (%1)").arg(axis.Unit()));
  painter.save();
  // Rotated so that the name reads upward along the left margin; the inner save and restore undo
  // only the rotation.
  painter.translate(area.left() + line * 3 / 4.0, plot.center().y());
  painter.rotate(-90);
  const QString yName =
      curve.logScale ? QStringLiteral("Power (log scale)") : QString::fromLatin1(MeasureName(grid.measure()));
  painter.drawText(QRectF(-plot.height() / 2.0, -line / 2.0, plot.height(), line), Qt::AlignCenter, yName);
  painter.restore();

  if (!curve.values.empty()) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The thicker antialiased pens could spill past the inner area; clipping keeps them within the
    // frame.
    painter.setClipRect(plot);
    DrawSignificanceUnder(painter, curve, inner);
    DrawCurve(painter, curve, inner, QPen(pair.to == pair.from ? kPowerCurveColor : kMeasureCurveColor, 1.5));
    DrawThreshold(painter, curve, inner, 1.2);
  } else {
    painter.drawText(plot, Qt::AlignCenter, QStringLiteral("No data"));
  }
  painter.restore();
}

}  // namespace arflow
