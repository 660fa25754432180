#pragma once

// The information criteria over the order, as the Model tab draws them: one
// curve per criterion with its minimum marked, and the order the model was
// fitted at.

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

#include "analysis/model/order_selection.h"

namespace arflow {

struct CriterionCurve {
  Criterion criterion = Criterion::kAic;
  QString name;  // "AIC", "BIC", "HQ", "FPE (ln)"
  QColor color;
  // At orders 1, 2, ...; FPE as its natural logarithm, which shares the
  // scale of the other three (ln FPE is AIC to first order).
  std::vector<double> values;
  int32_t minimum = 0;  // the order the criterion chooses; 0 for none

  // "AIC: minimum at 3".
  QString Legend() const;
};

struct CriteriaChart {
  std::vector<CriterionCurve> curves;  // in the order of kCriteria
  int32_t orders = 0;                  // the rows of the table
  int32_t orderUsed = 0;               // the order of the model shown
  double bottom = 0;                   // every finite value lies within
  double top = 1;
};

CriteriaChart CriteriaChartOf(const OrderTable& table, int32_t orderUsed);

// Where the curve's value at `order` stands when the chart is painted into
// `area` with the painter's font. The vertical axis is raised above the
// chart's top so that the legend in the upper right corner covers no curve.
QPointF CurvePoint(const CriteriaChart& chart, const CriterionCurve& curve, int32_t order, const QRect& area,
                   const QFontMetrics& metrics);
// The same at the curve's minimum, where its marker stands.
QPointF MinimumMarker(const CriteriaChart& chart, const CriterionCurve& curve, const QRect& area,
                      const QFontMetrics& metrics);
// The legend's box when painted so.
QRectF LegendBox(const CriteriaChart& chart, const QRect& area, const QFontMetrics& metrics);

// The curves, a dot at each minimum (a ring for FPE, which runs close to
// AIC), a dashed line at the order used and the legend, with the background.
void PaintCriteriaChart(QPainter& painter, const QRect& area, const CriteriaChart& chart);

}  // namespace arflow
