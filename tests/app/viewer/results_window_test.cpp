/*
 * Tests ResultsWindow on hand-written results in a scratch folder under the stem "s": one
 * three-series table written as both the iCoh and the gPDC file, a model file, and, where a test
 * adds them, a threshold file or a model record. The fixture's dialog hooks are steered by
 * chosenTable_ and savePath_ and record into suggestedPaths_ and messages_, so each test checks
 * what the window asked and said without any modal dialog. Mouse tests first show the window, then
 * turn a panel and frequency index into a pixel through the grid widget's layout and send
 * synthetic events. They then read the status bar, the links tables, the banner or the PairDialog
 * the click opened.
 */
#include "app/viewer/results_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTableWidget>
#include <QXmlStreamReader>

#include "analysis/results/model_record.h"
#include "app/viewer/model_tab.h"
#include "app/viewer/pair_dialog.h"
#include "app/viewer/spectra_grid_widget.h"
#include "plot/curve_columns.h"
#include "plot/grid_painter.h"
#include "tests/scratch_folder.h"

namespace arflow {
namespace {

using testing_files::ScratchFolder;

// Three series, eight frequencies: series 1 drives series 2 with a peak of
// 0.8 at index 3 (0.125 cycles per sample); every other pair holds 0.01.
std::string Table() {
  // The header lists the nine pairs with `from` outer and `to` inner, and each row writes its
  // values in that same order. Rows are frequency indices T = 1..8. The frequency goes up by
  // 0.0625 per index (T = 1 is 0 and T = 3 is 0.125), so it ends at 0.4375.
  std::string text;
  for (const char* label : {"[1>1]", "[1>2]", "[1>3]", "[2>1]", "[2>2]", "[2>3]", "[3>1]", "[3>2]", "[3>3]"}) {
    text += "           ";
    text += label;
  }
  text += "\r\n";
  for (int T = 1; T <= 8; ++T) {
    for (int from = 1; from <= 3; ++from) {
      for (int to = 1; to <= 3; ++to) {
        if (from == to || T == 1) {
          text += "  0.0000000E+000";
        } else if (from == 1 && to == 2) {
          // Only 1 -> 2 has a shape: 0.4 at T = 2 and T = 4, the 0.8 peak at T = 3, and 0.05 at
          // the other nonzero frequencies.
          text += T == 3 ? "  8.0000000E-001" : T == 2 || T == 4 ? "  4.0000000E-001" : "  5.0000000E-002";
        } else {
          text += "  1.0000000E-002";
        }
      }
    }
    text += "\r\n";
  }
  return text;
}

// Two 3 by 3 blocks, each closed by an empty line. The second block has 0.5 on the diagonal and
// 0.4 in row 2, column 1.
const std::string kModel =
    "  1.0000000E+000  0.0000000E+000  0.0000000E+000\r\n"
    "  0.0000000E+000  1.0000000E+000  0.0000000E+000\r\n"
    "  0.0000000E+000  0.0000000E+000  1.0000000E+000\r\n\r\n"
    "  5.0000000E-001  0.0000000E+000  0.0000000E+000\r\n"
    "  4.0000000E-001  5.0000000E-001  0.0000000E+000\r\n"
    "  0.0000000E+000  0.0000000E+000  5.0000000E-001\r\n\r\n";

class ResultsWindowTest : public testing::Test {
 protected:
  ResultsWindowTest() {
    dir_.Write("s-iCoh.txt", Table());
    dir_.Write("s-gPDC.txt", Table());
    dir_.Write("s-Noisevar-ARcoeff.txt", kModel);
    dialogs_.chooseTable = [this](QWidget*) { return chosenTable_; };
    // Records the suggested path and answers with savePath_ plus an extension chosen from the
    // filter: ".svg" if the filter mentions svg, ".png" otherwise.
    dialogs_.chooseSavePath = [this](QWidget*, const QString&, const QString& filter, const QString& suggested) {
      suggestedPaths_ << suggested;
      return filter.contains(QLatin1String("svg")) ? savePath_ + QStringLiteral(".svg")
                                                   : savePath_ + QStringLiteral(".png");
    };
    dialogs_.showMessage = [this](QWidget*, const QString& text) { messages_ << text; };
  }

  QString Path(const std::string& name) const { return QString::fromStdString(dir_.Path(name)); }

  // The centre row of the panel (to, from), at the pixel column of frequency index T.
  static QPoint PointAt(const SpectraGridWidget* grid, PanelIndex panel, int32_t T) {
    const QRect area = grid->Layout().plotArea(panel.to, panel.from);
    // ColumnOfSample maps the zero-based index T - 1 to a pixel offset across the plot width; the
    // 8 is the table's frequency count.
    return {area.left() + ColumnOfSample(T - 1, 8, area.width()), area.center().y()};
  }
  static void Send(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton) {
    // Only a press carries the button as held; a move or a release carries none. sendEvent
    // delivers the event synchronously.
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button,
                      type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }

  ScratchFolder dir_;
  ViewerDialogs dialogs_;
  QString chosenTable_;
  QString savePath_;
  QStringList suggestedPaths_;
  QStringList messages_;
};

// Choosing gPDC loads its iCoh sibling too. Three series give 3 × 2 = 6 links, sorted by peak, so
// row 0 is 1 -> 2 at 0.8 and row 1 shows 0.01 as "0.0100".
TEST_F(ResultsWindowTest, OpensATableWithItsSiblingAndModelAndListsTheStrongestLinks) {
  ResultsWindow window(dialogs_);
  chosenTable_ = Path("s-gPDC.txt");
  window.ChooseAndOpenResults();
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("arflow results · s"));
  for (const Measure m : {Measure::kICoh, Measure::kGPDC}) {
    const QTableWidget* links = window.LinksTable(m);
    ASSERT_EQ(links->rowCount(), 6);
    EXPECT_EQ(links->item(0, 0)->text(), QStringLiteral("1"));
    EXPECT_EQ(links->item(0, 1)->text(), QStringLiteral("2"));
    EXPECT_EQ(links->item(0, 2)->text(), QStringLiteral("0.8000"));
    EXPECT_EQ(links->item(0, 3)->text(), QStringLiteral("0.125 cycles/sample"));
    EXPECT_EQ(links->item(1, 2)->text(), QStringLiteral("0.0100"));
  }
  // An empty status bar shows the open raised no error.
  EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty()) << window.statusBar()->currentMessage().toStdString();
}

TEST_F(ResultsWindowTest, MarksTheLinksWhosePeakLiesAboveTheThresholdReadFromItsTable) {
  // 0.5 on every pair: the peak of 1 -> 2 (0.8) lies above it, the 0.01 of the others below.
  std::string thresholds = Table().substr(0, Table().find("\r\n") + 2);
  for (int T = 1; T <= 8; ++T) {
    // k walks the nine pairs in header order, and k % 4 == 0 picks k = 0, 4 and 8, the diagonal.
    // Those, and the whole T = 1 row, are 0; every other cell is 0.5.
    for (int k = 0; k < 9; ++k) thresholds += T == 1 || k % 4 == 0 ? "  0.0000000E+000" : "  5.0000000E-001";
    thresholds += "\r\n";
  }
  // A "-threshold" file beside the iCoh table is picked up when the set opens.
  dir_.Write("s-iCoh-threshold.txt", thresholds);
  ResultsWindow window(dialogs_);
  ASSERT_TRUE(window.OpenResults(Path("s-iCoh.txt")));
  const QTableWidget* icoh = window.LinksTable(Measure::kICoh);
  ASSERT_EQ(icoh->rowCount(), 6);
  EXPECT_EQ(icoh->horizontalHeaderItem(4)->text(), QStringLiteral("p"));
  for (int row = 0; row < 6; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(icoh->item(row, 5)->text(), row == 0 ? QStringLiteral("✓") : QString());
    EXPECT_EQ(icoh->item(row, 4)->text(), QStringLiteral("–")) << "the files hold no p-values";
  }
  // No gPDC thresholds: no marks.
  const QTableWidget* gpdc = window.LinksTable(Measure::kGPDC);
  EXPECT_TRUE(gpdc->item(0, 5)->text().isEmpty());
  EXPECT_TRUE(window.GridWidget(Measure::kICoh)->Grid()->HasThresholds());
  EXPECT_FALSE(window.GridWidget(Measure::kGPDC)->Grid()->HasThresholds());

  // The window must be shown before hovering, so the grid has the geometry PointAt reads.
  window.show();
  SpectraGridWidget* grid = window.GridWidget(Measure::kICoh);
  Send(grid, QEvent::MouseMove, PointAt(grid, {2, 1}, 3));
  EXPECT_EQ(window.statusBar()->currentMessage(),
            QStringLiteral("iCoh from 1 to 2 · 0.125 cycles/sample · 0.8 · threshold 0.5"));
  Send(grid, QEvent::MouseMove, PointAt(grid, {2, 1}, 1));  // the file's 0 at frequency zero is no threshold
  const QString atZero = window.statusBar()->currentMessage();
  EXPECT_TRUE(atZero.startsWith(QStringLiteral("iCoh from 1 to 2 · 0 cycles/sample · ")) &&
              !atZero.contains(QLatin1String("threshold")))
      << atZero.toStdString();
}

TEST_F(ResultsWindowTest, ShowsWhyADamagedTableCantBeOpenedAndKeepsWhatItShowed) {
  ResultsWindow window(dialogs_);
  ASSERT_TRUE(window.OpenResults(Path("s-iCoh.txt")));
  std::string damaged = Table();
  damaged[damaged.find("8.0000000E-001")] = 'B';
  dir_.Write("d-iCoh.txt", damaged);
  EXPECT_FALSE(window.OpenResults(Path("d-iCoh.txt")));
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].startsWith(Path("d-iCoh.txt") + QStringLiteral(", line 4, column 19: ")))
      << messages_[0].toStdString();
  // The failed open leaves the earlier set on screen: 6 links and the title "s".
  EXPECT_EQ(window.LinksTable(Measure::kICoh)->rowCount(), 6);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("arflow results · s"));
}

TEST_F(ResultsWindowTest, HoverTellsThePairTheFrequencyAndTheValueInTheChosenUnit) {
  ResultsWindow window(dialogs_);
  ASSERT_TRUE(window.OpenResults(Path("s-iCoh.txt")));
  window.show();
  SpectraGridWidget* grid = window.GridWidget(Measure::kICoh);
  Send(grid, QEvent::MouseMove, PointAt(grid, {2, 1}, 3));
  EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("iCoh from 1 to 2 · 0.125 cycles/sample · 0.8"));
  // Panel (1, 1) is a diagonal panel, which shows the series' power spectrum instead of a link.
  Send(grid, QEvent::MouseMove, PointAt(grid, {1, 1}, 1));
  EXPECT_EQ(window.statusBar()->currentMessage(),
            QStringLiteral("Power spectrum of series 1 · 0 cycles/sample · 4"));  // 1 / (1 - 0.5)²

  window.SamplingRateField()->setText(QStringLiteral("256"));
  // Setting the text does nothing by itself; the rate is applied on editingFinished. At 256 Hz,
  // 0.125 cycles/sample becomes 0.125 × 256 = 32 Hz, in the hover text and in the links tables
  // alike.
  emit window.SamplingRateField()->editingFinished();
  Send(grid, QEvent::MouseMove, PointAt(grid, {2, 1}, 3));
  EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("iCoh from 1 to 2 · 32 Hz · 0.8"));
  EXPECT_EQ(window.LinksTable(Measure::kGPDC)->item(0, 3)->text(), QStringLiteral("32 Hz"));

  window.SamplingRateField()->setText(QStringLiteral("fast"));
  emit window.SamplingRateField()->editingFinished();
  // Text that is not a number is refused with a status message, and the earlier 256 stays in
  // force.
  EXPECT_TRUE(window.statusBar()->currentMessage().contains(QLatin1String("\"fast\" is not a positive number of Hz")));
  EXPECT_EQ(window.Axis().samplingRate, 256);
}

TEST_F(ResultsWindowTest, AClickShowsThatPairLarge) {
  ResultsWindow window(dialogs_);
  ASSERT_TRUE(window.OpenResults(Path("s-iCoh.txt")));
  window.SetCurrentMeasure(Measure::kGPDC);
  window.show();
  SpectraGridWidget* grid = window.GridWidget(Measure::kGPDC);
  const QPoint at = PointAt(grid, {2, 1}, 4);
  // A press and a release at the same point count as a click. It opens one PairDialog as a child
  // of the window, titled with the measure, the pair and the stem.
  Send(grid, QEvent::MouseButtonPress, at, Qt::LeftButton);
  Send(grid, QEvent::MouseButtonRelease, at, Qt::LeftButton);
  const QList<PairDialog*> dialogs = window.findChildren<PairDialog*>();
  ASSERT_EQ(dialogs.size(), 1);
  EXPECT_EQ(dialogs[0]->pair().to, 2);
  EXPECT_EQ(dialogs[0]->pair().from, 1);
  EXPECT_EQ(dialogs[0]->windowTitle(), QStringLiteral("gPDC from 1 to 2 · s"));
  EXPECT_TRUE(dialogs[0]->isVisible());
}

TEST_F(ResultsWindowTest, ExportsTheCurrentTabAsPngAndSvg) {
  ResultsWindow window(dialogs_);
  ASSERT_TRUE(window.OpenResults(Path("s-iCoh.txt")));
  window.SetCurrentMeasure(Measure::kGPDC);
  savePath_ = Path("export");
  window.ExportPng();
  window.ExportSvg();
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
  // The suggested names are the stem plus the current measure plus the extension, whatever
  // savePath_ holds.
  EXPECT_EQ(suggestedPaths_, QStringList({Path("s-gPDC.png"), Path("s-gPDC.svg")}));
  EXPECT_FALSE(QImage(Path("export.png")).isNull());
  QFile svg(Path("export.svg"));
  ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&svg);
  while (!xml.atEnd()) xml.readNext();
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();

  // Saving into a folder that does not exist gives exactly one message, and it contains the path.
  savePath_ = Path("no-such-folder/export");
  window.ExportPng();
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].contains(savePath_)) << messages_[0].toStdString();
}

TEST_F(ResultsWindowTest, ShowResultsOfRunOpensWhatTheRunWroteForTheSample) {
  // Given the sample's path, the window finds the s-* files the run wrote. The window lives on the
  // heap and is deleted when it closes.
  ResultsWindow* window = ShowResultsOfRun(dir_.Path("s.txt"), dialogs_);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->LinksTable(Measure::kICoh)->rowCount(), 6);
  window->close();  // deletes itself

  // When no results exist for the sample, the call returns nullptr and sends one message naming
  // the sample.
  EXPECT_EQ(ShowResultsOfRun(dir_.Path("other.txt"), dialogs_), nullptr);
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].startsWith(QStringLiteral("No results of ") + Path("other.txt")))
      << messages_[0].toStdString();
}

// The record's warnings stand above the tabs, on the grids' and the model's
// alike; a record without any shows no banner.
TEST_F(ResultsWindowTest, ShowsTheRecordsWarningsInABannerAboveEveryTab) {
  ModelRecord record;
  record.input = "s.txt";
  record.series = 3;
  record.samples = 20;
  record.order = 1;
  // Each warning becomes its own banner line, "⚠ Warning: " followed by its text, in the record's
  // order. The first field of each pair does not appear in the banner.
  record.warnings = {{"few_observations", "only 6.67 samples per coefficient"},
                     {"event_channel", "channel \"Status\" (series 3) holds triggers"}};
  WriteModelRecord(dir_.Path("s-model.json"), record);
  ResultsWindow window(dialogs_);
  window.show();
  ASSERT_TRUE(window.OpenResults(Path("s-iCoh.txt")));
  ASSERT_TRUE(window.Model()->Record().has_value());
  const QLabel* banner = window.WarningsBanner();
  EXPECT_EQ(banner->text(), QStringLiteral("⚠ Warning: only 6.67 samples per coefficient\n"
                                           "⚠ Warning: channel \"Status\" (series 3) holds triggers"));
  // The same banner stays visible on a grid tab and on the Model tab.
  for (const bool model : {false, true}) {
    if (model) window.ShowModel();
    EXPECT_TRUE(banner->isVisible()) << model;
  }

  record.warnings.clear();
  WriteModelRecord(dir_.Path("s-model.json"), record);
  ASSERT_TRUE(window.OpenResults(Path("s-iCoh.txt")));
  // Reopening with a record without warnings hides the same QLabel, so the banner does not keep
  // the old text.
  EXPECT_FALSE(banner->isVisible());
}

}  // namespace
}  // namespace arflow
