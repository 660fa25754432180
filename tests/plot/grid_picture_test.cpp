/*
 * Checks how the spectra grid is painted and saved. Result sets come from SyntheticResults or from
 * a real analysis of the bundled example, are wrapped in a SpectraGrid for one measure and
 * rendered by RenderSpectraGrid. Each panel is then found through GridLayout::plotArea and
 * measured by CurveHeight, which looks for a curve colour and gives -1 when none is drawn.
 * Diagonal panels hold a series' power and the others the measure from the column's series to the
 * row's. Legend fitting, threshold shading, partial results, PNG and SVG files and
 * WriteGridPictures are covered as well.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "analysis/exact/analysis_run.h"
#include "plot/curve_columns.h"
#include "plot/grid_export.h"
#include "plot/grid_layout.h"
#include "plot/grid_painter.h"
#include "tests/scratch_folder.h"
#include "tests/synthetic_results.h"
#include "toolkit/sample_reader.h"

namespace arflow {
namespace {

using testing_files::ScratchFolder;

// The pairs {1, 2} and {3, 1} are read as from, to, matching the linked test below; their bumps
// peak at 0.8 of the panel height, and every other measure curve must be drawn (height 0 or more,
// not -1) yet stay nearly flat.
TEST(PaintSpectraGrid, DrawsEachLinkInTheRowOfItsTargetAndTheColumnOfItsSource) {
  const ResultSet results = SyntheticResults(3, 512, {{1, 2}, {3, 1}});
  const SpectraGrid grid(results, Measure::kICoh);
  const QSize size(600, 600);
  const QImage image = RenderSpectraGrid(grid, {}, size);
  const GridLayout layout(size, 3);
  for (int32_t to = 1; to <= 3; ++to) {
    for (int32_t from = 1; from <= 3; ++from) {
      SCOPED_TRACE(testing::Message() << "to " << to << ", from " << from);
      const QRect area = layout.plotArea(to, from);
      if (to == from) {
        // On its own log scale of at least a decade: the peak at f = 0 stands above the middle.
        EXPECT_GT(CurveHeight(image, area, kPowerCurveColor), 0.6);
      } else if ((from == 1 && to == 2) || (from == 3 && to == 1)) {
        EXPECT_NEAR(CurveHeight(image, area, kMeasureCurveColor), 0.8, 0.02);
      } else {
        const double height = CurveHeight(image, area, kMeasureCurveColor);
        EXPECT_GE(height, 0.0);
        EXPECT_LT(height, 0.03);
      }
    }
  }
}

// Every panel marks its vertical scale: the measures' quarters, the power's
// decades, at the rows where those values fall.
TEST(PaintSpectraGrid, TicksEveryPanelsVerticalAxis) {
  const ResultSet results = SyntheticResults(3, 64, {{1, 2}});
  const SpectraGrid grid(results, Measure::kGPDC);
  const QSize size(600, 600);
  const QImage image = RenderSpectraGrid(grid, {}, size);
  const GridLayout layout(size, 3);
  for (int32_t to = 1; to <= 3; ++to) {
    for (int32_t from = 1; from <= 3; ++from) {
      SCOPED_TRACE(testing::Message() << "to " << to << ", from " << from);
      const QRect area = layout.plotArea(to, from);
      int ticks = 0;
      // Counts tick-coloured pixels down the panel's left edge without its top and bottom rows, so
      // an off-diagonal panel shows only its three inner quarters.
      for (int y = area.top() + 1; y < area.bottom(); ++y) ticks += image.pixelColor(area.left(), y) == kTickColor;
      if (to != from) {
        EXPECT_EQ(ticks, 3);
        // The row of 0.5, rounded to the nearest pixel: a panel at top 10 and 101 rows high gives
        // 10 + 50 = 60.
        const int half = static_cast<int>(std::floor(area.top() + 0.5 * (area.height() - 1) + 0.5));
        EXPECT_EQ(image.pixelColor(area.left(), half), kTickColor);
      } else {
        EXPECT_GE(ticks, 1) << "a decade at least";
      }
    }
  }
}

// The legend beside the title is whole in every width: a shorter form where
// the long one would be cut, none where not even the shortest fits.
TEST(SignificanceLegend, TakesTheLongestFormThatFitsWhole) {
  // The iCoh table is copied only to give a threshold table its shape; gPDC gets none, so its
  // legend must be empty.
  ResultSet results = SyntheticResults(3, 16, {{1, 2}});
  ConnectivityTable threshold = *results.icoh;
  results.icohSignificance = SignificanceTables{threshold, {}, {}, {}};
  const SpectraGrid grid(results, Measure::kICoh);
  OffscreenGui gui;
  QFont font;
  font.setPixelSize(12);
  const QFontMetrics metrics(font);
  const QString full = QStringLiteral("dashed: null threshold · shaded: above it");
  EXPECT_EQ(SignificanceLegend(grid, metrics, 2000), full);
  // One pixel short of the full form must give the shorter one, and 5 pixels fit no form at all.
  const QString shorter = SignificanceLegend(grid, metrics, metrics.horizontalAdvance(full) - 1);
  EXPECT_EQ(shorter, QStringLiteral("dashed: threshold · shaded: above"));
  EXPECT_EQ(SignificanceLegend(grid, metrics, 5), QString());
  EXPECT_EQ(SignificanceLegend(SpectraGrid(results, Measure::kGPDC), metrics, 2000), QString());
}

// A threshold of 0.3 on every pair: only the bump of 1 -> 2 (0.8 at 0.25
// cycles per sample, e^-((f - 0.25) / 0.05)^2 wide) rises above it, where
// |f - 0.25| < 0.05 sqrt(ln(8 / 3)) = 0.0495.
TEST(PaintSpectraGrid, ShadesWhereASpectrumRisesAboveItsDashedThreshold) {
  ResultSet results = SyntheticResults(3, 64, {{1, 2}});
  ConnectivityTable threshold = *results.icoh;
  // Values lie by source, then target, then frequency: from 2, to 3, T 5 sits at (1 * 3 + 2) * 64
  // + 4 = 324; the first frequency is NaN and the diagonal 0.
  for (int32_t from = 1; from <= 3; ++from)
    for (int32_t to = 1; to <= 3; ++to)
      for (int32_t T = 1; T <= 64; ++T)
        threshold.values[(static_cast<std::size_t>(from - 1) * 3 + (to - 1)) * 64 + (T - 1)] =
            T == 1 ? std::numeric_limits<real>::quiet_NaN() : from == to ? 0 : 0.3;
  results.icohSignificance = SignificanceTables{threshold, {}, {}, {}};
  const SpectraGrid grid(results, Measure::kICoh);
  EXPECT_TRUE(grid.HasThresholds());
  EXPECT_FALSE(grid.HasIntervals());
  EXPECT_FALSE(SpectraGrid(results, Measure::kGPDC).HasThresholds());
  // The grid gives a diagonal panel no threshold, so it has nothing to shade.
  EXPECT_TRUE(grid.Curve(1, 1).threshold.empty());

  const QSize size(600, 600);
  const GridLayout layout(size, 3);
  const QImage image = RenderSpectraGrid(grid, {}, size);
  for (int32_t to = 1; to <= 3; ++to) {
    for (int32_t from = 1; from <= 3; ++from) {
      if (to == from) continue;
      SCOPED_TRACE(testing::Message() << "to " << to << ", from " << from);
      const PanelCurve curve = grid.Curve(to, from);
      ASSERT_EQ(curve.threshold.size(), 64u);
      EXPECT_EQ(curve.threshold[1], 0.3);
      const int32_t columns = layout.plotArea(to, from).width();
      const std::vector<ColumnSpan> spans = ColumnSpans(curve.threshold, curve.values, columns);
      const bool linked = from == 1 && to == 2;
      EXPECT_EQ(spans.empty(), !linked);
      for (const ColumnSpan& span : spans) {
        // Maps a column back to frequency: 64 frequencies from 0 to 0.5 * 63 / 64 spread over the
        // panel's width; the allowance of 1 / 128 is one frequency step.
        const double f = 0.5 * span.column / (columns - 1) * 63 / 64;
        EXPECT_LT(std::abs(f - 0.25), 0.0495 + 1.0 / 128) << "column " << span.column;
        EXPECT_NEAR(span.lower, 0.3, 1e-15);
      }
      if (linked) {
        // The shading must reach beyond 0.04 on both sides of 0.25, near the analytic edges at
        // 0.0495.
        const double first = 0.5 * spans.front().column / (columns - 1) * 63 / 64;
        const double last = 0.5 * spans.back().column / (columns - 1) * 63 / 64;
        EXPECT_LT(first, 0.25 - 0.04);
        EXPECT_GT(last, 0.25 + 0.04);
      }
      const QRect area = layout.plotArea(to, from);
      EXPECT_GE(CurveHeight(image, area, kThresholdColor), 0.0);
      // The above-threshold colour appears in the linked panel only; the dashed threshold is drawn
      // in every off-diagonal panel.
      EXPECT_EQ(CurveHeight(image, area, kAboveThresholdColor) >= 0, linked);
    }
  }
}

// The bundled example: series 1 drives 2, 3 and 4; 4 and 5 drive each other.
TEST(PaintSpectraGrid, TheBundledExampleShowsItsTrueLinksAboveTheBaselineAndTheOthersFlat) {
  ScratchFolder dir;
  const std::string sample = dir.Path("five_series.txt");
  Matrix x;
  // 2000 rows of 5 series are read, fitted at order 3 over 256 frequencies, and the files written
  // beside the sample path are loaded back; no notes means every table loaded.
  ASSERT_TRUE(ReadTxt1(2000, 5, ARFLOW_EXAMPLE_FILE, x));
  iCoh_Do1(sample, x, 3, 256);
  Destroy1(x);
  const ResultSet results = LoadResultsOfSample(sample);
  ASSERT_TRUE(results.notes.empty());
  const auto linked = [](int32_t to, int32_t from) {
    return (from == 1 && (to == 2 || to == 3 || to == 4)) || (from == 4 && to == 5) || (from == 5 && to == 4);
  };
  const QSize size(800, 800);
  const GridLayout layout(size, 5);
  for (const Measure measure : {Measure::kICoh, Measure::kGPDC}) {
    const QImage image = RenderSpectraGrid(SpectraGrid(results, measure), {}, size);
    for (int32_t to = 1; to <= 5; ++to) {
      for (int32_t from = 1; from <= 5; ++from) {
        SCOPED_TRACE(testing::Message() << MeasureName(measure) << " to " << to << ", from " << from);
        const QRect area = layout.plotArea(to, from);
        if (to == from) {
          EXPECT_GT(CurveHeight(image, area, kPowerCurveColor), 0.5);
        } else if (linked(to, from)) {
          // True links must rise above 0.15 of the panel height and the others stay under 0.03, in
          // both measures.
          EXPECT_GT(CurveHeight(image, area, kMeasureCurveColor), 0.15);
        } else {
          const double height = CurveHeight(image, area, kMeasureCurveColor);
          EXPECT_GE(height, 0.0);
          EXPECT_LT(height, 0.03);
        }
      }
    }
  }
}

// With the iCoh and power tables gone, neither curve is drawn, and CurveHeight gives -1.
TEST(PaintSpectraGrid, DrawsPartialResultsAndTablesWithoutLines) {
  ResultSet results = SyntheticResults(2, 16, {});
  results.icoh.reset();
  results.power.reset();
  const QSize size(300, 300);
  const GridLayout layout(size, 2);
  const QImage image = RenderSpectraGrid(SpectraGrid(results, Measure::kICoh), {}, size);
  EXPECT_EQ(CurveHeight(image, layout.plotArea(1, 2), kMeasureCurveColor), -1);
  EXPECT_EQ(CurveHeight(image, layout.plotArea(1, 1), kPowerCurveColor), -1);

  ResultSet empty;
  // A gPDC table of 2 series but zero frequencies must still render an image.
  empty.gpdc = ConnectivityTable{2, 0, {}};
  EXPECT_FALSE(RenderSpectraGrid(SpectraGrid(empty, Measure::kGPDC), {}, size).isNull());
}

// The SVG must parse as XML, have svg as its root and hold at least 16 polylines, one for each
// panel of the 4 by 4 grid.
TEST(SaveGrid, WritesAPngOfTheGivenSizeAndAnSvgThatParsesAsXml) {
  const ResultSet results = SyntheticResults(4, 256, {{2, 3}});
  const SpectraGrid grid(results, Measure::kGPDC);
  ScratchFolder dir;
  const QString png = QString::fromStdString(dir.Path("grid.png"));
  const QString svg = QString::fromStdString(dir.Path("grid.svg"));
  SaveGridPng(grid, {}, QSize(640, 480), png);
  SaveGridSvg(grid, {}, QSize(640, 480), svg);

  const QImage image(png);
  EXPECT_EQ(image.size(), QSize(640, 480));

  QFile file(svg);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  int polylines = 0;
  QString root;
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement) {
      if (root.isEmpty()) root = xml.name().toString();
      if (xml.name() == QLatin1String("polyline")) ++polylines;
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(root, QLatin1String("svg"));
  EXPECT_GE(polylines, 16);  // one curve per panel

  // Saving into a folder that doesn't exist must throw a runtime_error whose message names the
  // path.
  const QString nowhere = QString::fromStdString(dir.Path("no-such-folder/grid.png"));
  try {
    SaveGridPng(grid, {}, QSize(100, 100), nowhere);
    FAIL() << "wrote " << nowhere.toStdString();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(nowhere.toStdString()), std::string::npos) << e.what();
  }
}

// One PNG is written for each table present; the iCoh image has the default size for three series,
// and with gPDC reset no gPDC file appears.
TEST(WriteGridPictures, WritesOnePngPerTableRead) {
  ResultSet results = SyntheticResults(3, 64, {{1, 3}});
  ScratchFolder dir;
  WriteGridPictures(results, dir.Path("s-iCoh.png"), dir.Path("s-gPDC.png"));
  EXPECT_EQ(QImage(QString::fromStdString(dir.Path("s-iCoh.png"))).size(), DefaultGridImageSize(3));
  EXPECT_FALSE(QImage(QString::fromStdString(dir.Path("s-gPDC.png"))).isNull());

  results.gpdc.reset();
  WriteGridPictures(results, dir.Path("t-iCoh.png"), dir.Path("t-gPDC.png"));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.Path("t-gPDC.png"))));
}

}  // namespace
}  // namespace arflow
