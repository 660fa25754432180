// The results window's tabs of the further measures, on the set that the
// pipeline writes with --measures and surrogate thresholds.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>

#include "analysis/exact/result_names.h"
#include "analysis/pipeline/analysis_pipeline.h"
#include "analysis/results/measure_tables.h"
#include "app/viewer/granger_tab.h"
#include "app/viewer/pair_dialog.h"
#include "app/viewer/results_window.h"
#include "app/viewer/spectra_grid_widget.h"
#include "plot/curve_columns.h"
#include "tests/scratch_folder.h"
#include "tests/var_simulation.h"

namespace arflow {
namespace {

using testing_files::ScratchFolder;

// Three series, series 1 driving series 2 strongly at lag 1.
std::vector<DenseMatrix> LinkedModel() {
  // Two lag matrices of 3×3. Each series keeps 0.5 of itself at lag 1 and -0.2 at lag 2. Entry (1,
  // 0) of lag 1 is zero-based: it feeds 0.6 of series 1 into series 2, the only link between
  // different series.
  std::vector<DenseMatrix> a(2, DenseMatrix(3, 3));
  for (int i = 0; i < 3; ++i) {
    a[0](i, i) = 0.5;
    a[1](i, i) = -0.2;
  }
  a[0](1, 0) = 0.6;
  return a;
}

// Used both as the run's n_freqs and by PointAt to place frequency rows across a panel, so the two
// must agree.
constexpr int32_t kFreqs = 8;

class MeasureTabsTest : public testing::Test {
 protected:
  // Before each test the whole pipeline runs on 800 simulated samples at order 2. It writes PDC,
  // spectral and conditional Granger tables with surrogate thresholds (20 surrogates, alpha 0.05)
  // into the scratch folder. The viewer's dialogs are replaced: both file choosers return an empty
  // QString, and every message is collected in messages_ for the tests to check.
  MeasureTabsTest() {
    AnalysisRequest request;
    request.input = Base();
    request.samples = testing_var::Simulate(LinkedModel(), 800, 3);
    request.order.order = 2;
    request.n_freqs = kFreqs;
    request.measures = {ModelMeasure::kPdc, ModelMeasure::kSpectralGranger, ModelMeasure::kConditionalGranger};
    SignificanceRequest significance;
    significance.method = SignificanceMethod::kSurrogate;
    significance.surrogates = 20;
    significance.alpha = 0.05;
    request.significance = significance;
    // The output base equals the input path, so every table is named from s.txt by swapping its
    // extension for a suffix.
    request.outputs.base = Base();
    RunAnalysis(std::move(request));
    dialogs_.chooseTable = [](QWidget*) { return QString(); };
    dialogs_.chooseSavePath = [](QWidget*, const QString&, const QString&, const QString&) { return QString(); };
    dialogs_.showMessage = [this](QWidget*, const QString& text) { messages_ << text; };
  }

  std::string Base() const { return dir_.Path("s.txt"); }
  QString Table(std::string_view suffix) const { return QString::fromStdString(ReplaceExtension(Base(), suffix)); }
  ConnectivityTable Read(const std::string& suffix) const {
    return ReadConnectivityTable(ReplaceExtension(Base(), suffix));
  }

  // The first QTabWidget found under the window is taken to be its measure tabs.
  static QStringList TabNames(const ResultsWindow& window) {
    const QTabWidget* tabs = window.findChild<QTabWidget*>();
    QStringList names;
    for (int k = 0; k < tabs->count(); ++k) names << tabs->tabText(k);
    return names;
  }
  // plotArea takes the row (to) before the column (from), so {2, 1} is the panel from 1 to 2. x is
  // the column of zero-based sample T-1 out of kFreqs across the area's width, and y is the area's
  // vertical middle.
  static QPoint PointAt(const SpectraGridWidget* grid, PanelIndex panel, int32_t T) {
    const QRect area = grid->Layout().plotArea(panel.to, panel.from);
    return {area.left() + ColumnOfSample(T - 1, kFreqs, area.width()), area.center().y()};
  }
  // Only a press carries the button in its held-buttons state. Move and release report no button
  // held. sendEvent delivers the event synchronously.
  static void Send(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton) {
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button,
                      type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }

  ScratchFolder dir_;
  ViewerDialogs dialogs_;
  QStringList messages_;
};

TEST_F(MeasureTabsTest, EachMeasureOfTheSetHasAGridTabWithItsValuesThresholdsLinksAndPairs) {
  ResultsWindow window(dialogs_);
  ASSERT_TRUE(window.OpenResults(Table(kICohTableSuffix)));
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
  EXPECT_EQ(TabNames(window), (QStringList{"iCoh", "gPDC", "PDC", "sGC", "GC", "Model"}));
  EXPECT_EQ(window.GridWidget(Measure::kDtf), nullptr) << "no DTF table, no tab";

  const ConnectivityTable pdc = Read(MeasureTableSuffix(ModelMeasure::kPdc));
  const ConnectivityTable threshold = Read(MeasureThresholdSuffix(ModelMeasure::kPdc));
  window.SetCurrentMeasure(Measure::kPdc);
  EXPECT_EQ(window.CurrentMeasure(), Measure::kPdc);
  window.show();
  SpectraGridWidget* grid = window.GridWidget(Measure::kPdc);
  ASSERT_NE(grid, nullptr);
  // The value and threshold of the table at the pair, frequency zero among them.
  for (const int32_t T : {1, 3}) {
    SCOPED_TRACE(T);
    Send(grid, QEvent::MouseMove, PointAt(grid, {2, 1}, T));
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("PDC from 1 to 2 · %1 cycles/sample · %2 · threshold %3")
                  .arg(QString::number(FrequencyOfIndex(T, kFreqs), 'g', 4),
                       QString::number(pdc.Value(T, 1, 2), 'g', 5), QString::number(threshold.Value(T, 1, 2), 'g', 3)));
  }
  // The strongest link first, above its threshold.
  const QTableWidget* links = window.LinksTable(Measure::kPdc);
  // Three series give 3 × 2 = 6 ordered pairs. The check mark in column 5 means the value passes
  // its threshold.
  ASSERT_EQ(links->rowCount(), 6);
  EXPECT_EQ(links->item(0, 0)->text(), QStringLiteral("1"));
  EXPECT_EQ(links->item(0, 1)->text(), QStringLiteral("2"));
  EXPECT_EQ(links->item(0, 5)->text(), QStringLiteral("✓"));
  // A click shows the pair large, of this measure.
  const QPoint at = PointAt(grid, {2, 1}, 4);
  Send(grid, QEvent::MouseButtonPress, at, Qt::LeftButton);
  Send(grid, QEvent::MouseButtonRelease, at, Qt::LeftButton);
  const QList<PairDialog*> dialogs = window.findChildren<PairDialog*>();
  ASSERT_EQ(dialogs.size(), 1);
  EXPECT_TRUE(dialogs[0]->windowTitle().startsWith(QStringLiteral("PDC from 1 to 2")))
      << dialogs[0]->windowTitle().toStdString();

  // sGC is unbounded: its scale reaches its largest value, whatever that is.
  const ConnectivityTable sgc = Read(MeasureTableSuffix(ModelMeasure::kSpectralGranger));
  // Every frequency's 1→2 value must lie at or below the sGC grid's top, while PDC keeps a fixed
  // top of 1.0.
  const SpectraGrid& sgcGrid = *window.GridWidget(Measure::kSpectralGranger)->Grid();
  for (int32_t T = 1; T <= kFreqs; ++T) EXPECT_LE(sgc.Value(T, 1, 2), sgcGrid.Top());
  EXPECT_EQ(window.GridWidget(Measure::kPdc)->Grid()->Top(), 1.0);
}

TEST_F(MeasureTabsTest, ConditionalGrangerCausalityIsAMatrixOfStrengthsPValuesAndThresholds) {
  ResultsWindow window(dialogs_);
  ASSERT_TRUE(window.OpenResults(Table(kGPDCTableSuffix)));
  ASSERT_NE(window.Granger(), nullptr);
  // Both tables are read at index 1; row is to and column is from, so item (1, 0) is 1 → 2.
  const ConnectivityTable gc = Read("-GC.txt");
  const ConnectivityTable surrogates = Read("-GC-threshold.txt");
  const QTableWidget* matrix = window.Granger()->Matrix();
  ASSERT_EQ(matrix->rowCount(), 3);
  ASSERT_EQ(matrix->columnCount(), 3);
  EXPECT_EQ(matrix->verticalHeaderItem(1)->text(), QStringLiteral("to 2"));
  EXPECT_EQ(matrix->horizontalHeaderItem(0)->text(), QStringLiteral("from 1"));
  // Row: to, column: from. 1 -> 2 is strong, with p far below 0.05.
  const QString strong = matrix->item(1, 0)->text();
  // The cell starts with the strength to 4 significant digits, then the check mark and a line of
  // p, and it names the surrogate threshold to 3 digits. Diagonal cells hold a dash.
  EXPECT_TRUE(strong.startsWith(QString::number(gc.Value(1, 1, 2), 'g', 4) + QStringLiteral(" ✓\np ")))
      << strong.toStdString();
  EXPECT_TRUE(strong.contains(QStringLiteral("threshold ") + QString::number(surrogates.Value(1, 1, 2), 'g', 3)))
      << strong.toStdString();
  EXPECT_EQ(matrix->item(0, 0)->text(), QStringLiteral("–"));
  EXPECT_TRUE(window.Granger()->Caption()->text().contains(QLatin1String("p < 0.05")));

  // The GC tab has no grid to export.
  window.findChild<QTabWidget*>()->setCurrentWidget(window.Granger());
  window.ExportPng();
  EXPECT_EQ(messages_, QStringList{"Export saves the grid of a measure's tab, such as iCoh or gPDC: choose one."});
}

// sGC is selected first, so its tab is removed while current when a set without further measures
// is opened in the same window.
TEST_F(MeasureTabsTest, ResultsWithoutFurtherMeasuresDropTheirTabs) {
  ResultsWindow window(dialogs_);
  ASSERT_TRUE(window.OpenResults(Table(kICohTableSuffix)));
  window.SetCurrentMeasure(Measure::kSpectralGranger);
  // A second run in its own folder, with no measures or significance requested, writes only the
  // iCoh and gPDC tables and the model.
  ScratchFolder plain;
  AnalysisRequest request;
  request.input = plain.Path("p.txt");
  request.samples = testing_var::Simulate(LinkedModel(), 400, 4);
  request.order.order = 2;
  request.n_freqs = kFreqs;
  request.outputs.base = plain.Path("p.txt");
  RunAnalysis(std::move(request));
  ASSERT_TRUE(window.OpenResults(QString::fromStdString(ReplaceExtension(plain.Path("p.txt"), kICohTableSuffix))));
  EXPECT_EQ(TabNames(window), (QStringList{"iCoh", "gPDC", "Model"}));
  EXPECT_EQ(window.Granger(), nullptr);
  EXPECT_EQ(window.GridWidget(Measure::kPdc), nullptr);
  // And back.
  ASSERT_TRUE(window.OpenResults(Table(kICohTableSuffix)));
  EXPECT_EQ(TabNames(window), (QStringList{"iCoh", "gPDC", "PDC", "sGC", "GC", "Model"}));
}

}  // namespace
}  // namespace arflow
