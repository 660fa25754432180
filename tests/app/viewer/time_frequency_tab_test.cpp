// The tab of a run over time against the files arflow-cli --window writes:
// its panels, what hovering tells, the pair large, the window of the time
// slider and the largest modulus over time.

#include "app/viewer/time_frequency_tab.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QMouseEvent>
#include <QSlider>
#include <QTabWidget>

#include "analysis/results/connectivity_netcdf_reader.h"
#include "app/viewer/pair_dialog.h"
#include "app/viewer/results_window.h"
#include "app/viewer/spectra_grid_widget.h"
#include "tests/cli/cli_process.h"
#include "tests/scratch_folder.h"

namespace arflow {
namespace {

using testing_cli::RunCli;
using testing_files::ReadBytes;
using testing_files::ScratchFolder;

constexpr int32_t kFreqs = 16;
// 2000 samples in windows of 600 every 200: 8 windows.
constexpr int32_t kWindows = 8;

class TimeFrequencyTabTest : public testing::Test {
 protected:
  // Runs arflow-cli once for the whole suite, windowed and with asymptotic significance, into one
  // folder that lives until TearDownTestSuite. Every test reads the same .nc files, including the
  // -threshold and -models files.
  static void SetUpTestSuite() {
    folder_ = new ScratchFolder();
    const std::string sample = folder_->Write("five.txt", ReadBytes(ARFLOW_EXAMPLE_FILE));
    const testing_cli::Outcome outcome =
        RunCli({sample, "--order", "3", "--freqs", std::to_string(kFreqs), "--window", "600s", "--step", "200s",
                "--significance", "asymptotic"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  TimeFrequencyTabTest() {
    // "Open results…" opens chosen_. No save path is chosen unless a test overrides the hook, and
    // messages are collected.
    dialogs_.chooseTable = [this](QWidget*) { return chosen_; };
    dialogs_.chooseSavePath = [](QWidget*, const QString&, const QString&, const QString&) { return QString(); };
    dialogs_.showMessage = [this](QWidget*, const QString& text) { messages_ << text; };
  }

  static std::string Path(const std::string& suffix) { return folder_->Path("five" + suffix); }

  // The window opened on `suffix` by "Open results…", at a size of its own.
  std::unique_ptr<ResultsWindow> Opened(const std::string& suffix) {
    auto window = std::make_unique<ResultsWindow>(dialogs_);
    chosen_ = QString::fromStdString(Path(suffix));
    window->ChooseAndOpenResults();
    // A fixed size gives the panels a stable geometry, and processEvents lets the show and resize
    // take effect before a test computes points from the layout.
    window->resize(1400, 900);
    window->show();
    QApplication::processEvents();
    return window;
  }

  static ScratchFolder* folder_;
  ViewerDialogs dialogs_;
  QString chosen_;
  QStringList messages_;
};

ScratchFolder* TimeFrequencyTabTest::folder_ = nullptr;

TEST_F(TimeFrequencyTabTest, OpensInFrontWithAPanelForEachPair) {
  // Both measures open with the over-time tab in front. Five series have 5 × 4 = 20 off-diagonal
  // panels, and the slider runs over zero-based window indices 0..7.
  for (const auto& [suffix, title] : {std::pair{"-gPDC.nc", "gPDC over time"}, std::pair{"-iCoh.nc", "iCoh over time"}}) {
    SCOPED_TRACE(suffix);
    const auto window = Opened(suffix);
    ASSERT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
    ASSERT_NE(window->OverTime(), nullptr);
    const QTabWidget* tabs = window->findChild<QTabWidget*>();
    EXPECT_EQ(tabs->currentWidget(), window->OverTime());
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), QString::fromLatin1(title));
    EXPECT_EQ(window->OverTime()->PanelCount(), 5 * 4);
    EXPECT_EQ(window->OverTime()->TimeSlider()->maximum(), kWindows - 1);
  }
}

// Hovering the cell of a window and a frequency tells the value the file
// holds there, and its threshold.
TEST_F(TimeFrequencyTabTest, HoveringTellsThePairTimeFrequencyAndTheFilesValue) {
  // The files themselves are read to build the expected text for each case.
  const ConnectivityOverTime file = ReadConnectivityNetcdf(Path("-gPDC.nc"));
  const ConnectivityOverTime thresholds = ReadConnectivityNetcdf(Path("-gPDC-threshold.nc"));
  ASSERT_EQ(file.Times(), kWindows);
  ASSERT_EQ(file.Freqs(), kFreqs);
  const auto window = Opened("-gPDC.nc");
  const TimeFrequencyTab& tab = *window->OverTime();
  const struct {
    int32_t to, from, t, f;
  } cases[] = {{1, 2, 0, 0}, {2, 1, 5, 3}, {5, 4, kWindows - 1, kFreqs - 1}, {3, 5, 2, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " window " << c.t << " frequency " << c.f);
    const QPoint point = tab.PointOf(c.to, c.from, c.t, c.f);
    const std::optional<PanelIndex> panel = tab.PanelAt(point);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->to, c.to);
    EXPECT_EQ(panel->from, c.from);
    // The text shows names from node_names, with time, frequency and value at 5 significant digits
    // and the threshold at 3. The files index values as (t, f, to - 1, from - 1).
    const QString expected =
        QStringLiteral("gPDC from %1 to %2 · %3 samples · %4 cycles/sample · %5 · threshold %6")
            .arg(QString::fromStdString(file.node_names[c.from - 1]), QString::fromStdString(file.node_names[c.to - 1]),
                 QString::number(file.times[c.t], 'g', 5), QString::number(file.freqs[c.f], 'g', 5),
                 QString::number(file.Value(c.t, c.f, c.to - 1, c.from - 1), 'g', 5),
                 QString::number(thresholds.Value(c.t, c.f, c.to - 1, c.from - 1), 'g', 3));
    EXPECT_EQ(tab.DescribeAt(point), expected);
  }
  // The diagonal and the margins tell nothing.
  EXPECT_EQ(tab.DescribeAt(tab.PointOf(3, 3, 1, 1)), QString());
  EXPECT_EQ(tab.DescribeAt(QPoint(1, 1)), QString());
}

TEST_F(TimeFrequencyTabTest, AClickShowsThePairLarge) {
  const auto window = Opened("-gPDC.nc");
  QWidget* picture = window->OverTime()->Picture();
  const QPointF at = window->OverTime()->PointOf(1, 2, 3, 4);
  // Only a release is sent, with no press, and it opens the dialog. PointOf(1, 2, …) is to 1 from
  // 2, hence the title "from 2 to 1".
  QMouseEvent release(QEvent::MouseButtonRelease, at, picture->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(picture, &release);
  const QList<QDialog*> dialogs = window->findChildren<QDialog*>();
  ASSERT_EQ(dialogs.size(), 1);
  EXPECT_EQ(dialogs[0]->windowTitle(), QStringLiteral("gPDC from 2 to 1 over time"));
  EXPECT_TRUE(dialogs[0]->isVisible());

  // So does one of the slider's window grid, as on a measure's tab.
  SpectraGridWidget* grid = window->OverTime()->WindowGrid();
  // The centre of panel (to 3, from 1) in the slider's grid. The dialog from the picture click
  // above is not a PairDialog, so exactly one PairDialog shows this click opened it.
  const QPointF on = grid->Layout().plotArea(3, 1).center();
  QMouseEvent click(QEvent::MouseButtonRelease, on, grid->mapToGlobal(on), Qt::LeftButton, Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(grid, &click);
  const auto pairs = window->findChildren<PairDialog*>();
  ASSERT_EQ(pairs.size(), 1);
  EXPECT_EQ(pairs[0]->pair().to, 3);
  EXPECT_EQ(pairs[0]->pair().from, 1);
}

// The slider's window shows in the ordinary grid: the file's values of that
// window at every pair and frequency.
TEST_F(TimeFrequencyTabTest, TheSliderShowsTheSpectraOfItsWindow) {
  const ConnectivityOverTime file = ReadConnectivityNetcdf(Path("-iCoh.nc"));
  const auto window = Opened("-iCoh.nc");
  TimeFrequencyTab& tab = *window->OverTime();
  for (const int32_t t : {0, 4, kWindows - 1}) {
    SCOPED_TRACE(t);
    // Moving the slider rebuilds the grid for that window. The grid's 1-based (to, from, T) must
    // equal the file's zero-based (t, T - 1, to - 1, from - 1) exactly.
    tab.TimeSlider()->setValue(t);
    const SpectraGrid* grid = tab.WindowGrid()->Grid();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->NV(), 5);
    ASSERT_EQ(grid->NumLines(), kFreqs);
    for (int32_t to = 1; to <= 5; ++to)
      for (int32_t from = 1; from <= 5; ++from)
        for (int32_t T = 1; T <= kFreqs; ++T)
          if (to != from) {
            EXPECT_EQ(grid->ValueAt(to, from, T), file.Value(t, T - 1, to - 1, from - 1));
          }
    // Because the run used asymptotic significance, each window's grid has thresholds.
    EXPECT_TRUE(grid->HasThresholds());
  }
}

TEST_F(TimeFrequencyTabTest, TheLargestModulusHasAPointForEachWindow) {
  const WindowModuli models = ReadWindowModuli(Path("-models.nc"));
  ASSERT_EQ(models.largest_modulus.size(), static_cast<std::size_t>(kWindows));
  const auto window = Opened("-gPDC.nc");
  // One point per window in the curve, matching the count in the -models file.
  EXPECT_EQ(window->OverTime()->ModulusCurve().elementCount(), kWindows);
}

// Export PNG… saves the picture on screen; SVG, which it isn't, is refused.
TEST_F(TimeFrequencyTabTest, ExportSavesThePictureAsPng) {
  const std::string saved = folder_->Path("exported.png");
  QString suggested;
  // Captures the suggestion by reference and saves to a fixed path in the suite's folder.
  dialogs_.chooseSavePath = [&](QWidget*, const QString&, const QString&, const QString& suggestion) {
    suggested = suggestion;
    return QString::fromStdString(saved);
  };
  const auto window = Opened("-gPDC.nc");
  window->ExportPng();
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
  EXPECT_EQ(suggested, QString::fromStdString(Path("-gPDC-over-time.png")));
  const QImage image(QString::fromStdString(saved));
  // The saved PNG has the size of the tab's current image, and its suggested name ends in
  // "-over-time.png".
  EXPECT_EQ(image.size(), window->OverTime()->Image().size());
  // SVG is refused with a single message.
  window->ExportSvg();
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_EQ(messages_[0], QStringLiteral("The time-frequency grid exports as PNG only: use Export PNG…"));
}

// A file that isn't of a run over time is refused by name, and no tab stays.
TEST_F(TimeFrequencyTabTest, AFileOfAnotherKindIsRefusedByName) {
  // The name looks like a gPDC file over time, but the content is plain text. The open fails with
  // one "can't read" message quoting the path, and no over-time tab is created.
  const std::string other = folder_->Write("other-gPDC.nc", "plain text\n");
  ResultsWindow window(dialogs_);
  EXPECT_FALSE(window.OpenResults(QString::fromStdString(other)));
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].startsWith(QStringLiteral("can't read \"%1\"").arg(QString::fromStdString(other))))
      << messages_[0].toStdString();
  EXPECT_EQ(window.OverTime(), nullptr);
}

}  // namespace
}  // namespace arflow
