// The words and pictures of the Model tab, without widgets.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <limits>

#include "plot/criteria_chart.h"
#include "plot/eigenvalue_chart.h"
#include "plot/model_verdicts.h"

namespace arflow {
namespace {

struct VerdictCase {
  const char* name;
  double p_adjusted;
  const char* verdict;
};

TEST(WhitenessVerdict, SaysWhetherTheResidualsLookWhiteAndWhatToDo) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const VerdictCase cases[] = {
      {"well above the level", 0.41, "residuals look white, p = 0.41"},
      {"at the level", 0.05, "residuals look white, p = 0.05"},
      {"two digits", 0.98765, "residuals look white, p = 0.99"},
      {"just below the level", 0.0499, "residuals are not white (p = 0.0499): try a higher order"},
      {"small", 0.0123, "residuals are not white (p = 0.012): try a higher order"},
      {"at a thousandth", 0.001, "residuals are not white (p = 0.001): try a higher order"},
      {"below a thousandth", 0.00099, "residuals are not white (p < 0.001): try a higher order"},
      {"zero", 0, "residuals are not white (p < 0.001): try a higher order"},
      {"no p-value", nan, "the whiteness of the residuals can't be judged (no p-value)"},
  };
  for (const VerdictCase& c : cases) {
    Whiteness w;
    w.p_value = 0.5;  // the unadjusted p-value never decides
    w.p_value_adjusted = c.p_adjusted;
    EXPECT_EQ(WhitenessVerdict(w).toStdString(), c.verdict) << c.name;
  }
}

TEST(StabilityVerdict, NamesTheLargestModulus) {
  EXPECT_EQ(StabilityVerdict({{}, 0.953, true}).toStdString(),
            "stable: every eigenvalue lies inside the unit circle (largest modulus 0.953)");
  EXPECT_EQ(StabilityVerdict({{}, 1.02, false}).toStdString(),
            "not stable: an eigenvalue of modulus 1.02 lies on or outside the unit circle, so the model describes "
            "no stationary process");
  // Three digits would read 1 and contradict the verdict.
  EXPECT_EQ(StabilityVerdict({{}, 0.99988, true}).toStdString(),
            "stable: every eigenvalue lies inside the unit circle (largest modulus 0.99988)");
}

// Four orders. AIC falls to its minimum at 3; BIC has equal values at 2 and
// 4, its minimum, so the smaller order wins; HQ falls all the way; FPE is
// smallest at 1.
OrderTable HandTable() {
  OrderTable table;
  table.max_order = 4;
  table.observations = 100;
  const double fpe[] = {std::exp(0.5), std::exp(0.9), std::exp(1.1), std::exp(1.2)};
  const double aic[] = {2.0, 1.5, 1.0, 1.25};
  const double bic[] = {3.0, 0.75, 2.0, 0.75};
  const double hq[] = {2.5, 2.25, 2.0, 0.25};
  for (int32_t p = 1; p <= 4; ++p) table.rows.push_back({p, aic[p - 1], bic[p - 1], hq[p - 1], fpe[p - 1]});
  return table;
}

TEST(CriteriaChart, MarksEachCriterionsMinimumWithTheSmallerOrderOnATie) {
  const CriteriaChart chart = CriteriaChartOf(HandTable(), 3);
  ASSERT_EQ(chart.curves.size(), 4u);
  EXPECT_EQ(chart.orders, 4);
  EXPECT_EQ(chart.orderUsed, 3);
  const int32_t minima[] = {3, 2, 4, 1};
  const char* legends[] = {"AIC: minimum at 3", "BIC: minimum at 2", "HQ: minimum at 4", "FPE (ln): minimum at 1"};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(chart.curves[k].minimum, minima[k]) << legends[k];
    EXPECT_EQ(chart.curves[k].Legend().toStdString(), legends[k]);
  }
  // FPE on the scale of the others: its logarithm.
  EXPECT_NEAR(chart.curves[3].values[1], 0.9, 1e-15);
  // From the lowest value, 0.25, to the highest, 3, with a twentieth of the span on each side.
  EXPECT_DOUBLE_EQ(chart.bottom, 0.25 - 0.1375);
  EXPECT_DOUBLE_EQ(chart.top, 3 + 0.1375);
}

// BIC rises to the largest value of the chart at its largest order, the
// upper right corner where the legend stands: the axis rises above it, and
// no point of any curve lies under the legend or outside the plot.
TEST(CriteriaChart, HoldsEveryCurveClearOfItsLegend) {
  OrderTable table;
  table.max_order = 8;
  table.observations = 200;
  for (int32_t p = 1; p <= 8; ++p) table.rows.push_back({p, -0.1 * p, 0.5 * p, 0.2 * p, std::exp(-0.1 * p)});
  const CriteriaChart chart = CriteriaChartOf(table, 8);
  QImage image(640, 420, QImage::Format_RGB32);
  QPainter painter(&image);
  const QFontMetrics metrics(painter.font());
  const QRect area = image.rect();
  const QRectF legend = LegendBox(chart, area, metrics);
  for (const CriterionCurve& curve : chart.curves) {
    for (int32_t order = 1; order <= 8; ++order) {
      const QPointF at = CurvePoint(chart, curve, order, area, metrics);
      EXPECT_FALSE(legend.contains(at)) << curve.Legend().toStdString() << " at " << order;
      EXPECT_GT(at.y(), legend.bottom() - 0.5) << curve.Legend().toStdString() << " at " << order;
      EXPECT_TRUE(QRectF(area).contains(at));
    }
  }
}

TEST(CriteriaChart, PaintsEachMinimumsDotOnItsCurveAndTheOrderUsed) {
  const CriteriaChart chart = CriteriaChartOf(HandTable(), 3);
  QImage image(640, 420, QImage::Format_RGB32);
  QPainter painter(&image);
  const QRect area = image.rect();
  PaintCriteriaChart(painter, area, chart);
  const QFontMetrics metrics(painter.font());
  painter.end();

  double previousX = 0;
  for (const CriterionCurve& curve : chart.curves) {
    SCOPED_TRACE(curve.Legend().toStdString());
    const QPointF dot = MinimumMarker(chart, curve, area, metrics);
    // The dot (or FPE's ring) in the curve's colour all around the point, off the line.
    for (const QPointF off : {QPointF(0, -1), QPointF(0, 1), QPointF(-1, 0), QPointF(1, 0)}) {
      const double r = curve.criterion == Criterion::kFpe ? 7 : 2;
      bool found = false;
      for (double d = r - 1; d <= r + 1; d += 0.5) found = found || image.pixelColor((dot + d * off).toPoint()) == curve.color;
      EXPECT_TRUE(found) << off.x() << ", " << off.y();
    }
    EXPECT_NE(dot.x(), previousX);
    previousX = dot.x();
  }
  // Order 1 at the plot's left, order 4 at its right: the orders of the dots
  // stand in proportion.
  const QPointF aic3 = MinimumMarker(chart, chart.curves[0], area, metrics);
  const QPointF bic2 = MinimumMarker(chart, chart.curves[1], area, metrics);
  const QPointF fpe1 = MinimumMarker(chart, chart.curves[3], area, metrics);
  EXPECT_NEAR(aic3.x() - bic2.x(), bic2.x() - fpe1.x(), 1e-9);
  // The lower value sits lower in the picture, where y is larger.
  EXPECT_GT(fpe1.y(), bic2.y());
}

TEST(EigenvalueChart, FitsTheUnitCircleAndTheLargestEigenvalue) {
  EXPECT_DOUBLE_EQ(EigenvaluePlotRadius({{{0.5, 0.5}}, std::sqrt(0.5), true}), 1.1);
  EXPECT_DOUBLE_EQ(EigenvaluePlotRadius({{{-2, 0}}, 2, false}), 2.2);

  QImage image(400, 400, QImage::Format_RGB32);
  QPainter painter(&image);
  PaintEigenvalueChart(painter, image.rect(), {{{-2, 0}, {0.5, 0}}, 2, false});
  painter.end();
  // Outside the circle in red, inside in blue.
  int red = 0;
  int blue = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      red += c == QColor(200, 30, 30);
      blue += c == QColor(20, 70, 170);
    }
  }
  EXPECT_GT(red, 10);
  EXPECT_GT(blue, 10);
}

}  // namespace
}  // namespace arflow
