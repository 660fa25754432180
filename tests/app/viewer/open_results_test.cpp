// Opening a set of results from any of its files, and PDC's thresholds worked
// out after a run, against those arflow-cli writes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTableWidget>

#include "analysis/results/measure_tables.h"
#include "app/viewer/granger_tab.h"
#include "app/viewer/model_computation.h"
#include "app/viewer/model_tab.h"
#include "app/viewer/results_window.h"
#include "app/viewer/spectra_grid_widget.h"
#include "tests/cli/cli_process.h"
#include "tests/scratch_folder.h"
#include "toolkit/sample_reader.h"
#include "toolkit/value_text.h"

namespace arflow {
namespace {

using testing_cli::RunCli;
using testing_files::ReadBytes;
using testing_files::ScratchFolder;

// Both values go to arflow-cli. kFreqs is also the number of frequency rows the tests expect in
// each table.
constexpr int32_t kOrder = 3;
constexpr int32_t kFreqs = 16;

// arflow-cli on the example file in a folder of its own, with `more` options.
std::string AnalyseExample(const ScratchFolder& folder, std::vector<std::string> more) {
  // Copies the example file as five.txt, so the results share the stem "five". A non-zero exit is
  // reported but does not stop the test.
  const std::string sample = folder.Write("five.txt", ReadBytes(ARFLOW_EXAMPLE_FILE));
  std::vector<std::string> args = {sample, "--order", std::to_string(kOrder), "--freqs", std::to_string(kFreqs)};
  args.insert(args.end(), more.begin(), more.end());
  const testing_cli::Outcome outcome = RunCli(args);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  return sample;
}

class OpenResultsTest : public testing::Test {
 protected:
  OpenResultsTest() {
    // One run per test. It also writes iCoh and gPDC, since the tab list checked below includes
    // them besides pdc, sgc and gc.
    sample_ = AnalyseExample(dir_, {"--measures", "pdc,sgc,gc"});
    // "Open results…" opens whatever path a test puts in chosen_.
    dialogs_.chooseTable = [this](QWidget*) { return chosen_; };
    dialogs_.chooseSavePath = [](QWidget*, const QString&, const QString&, const QString&) { return QString(); };
    dialogs_.showMessage = [this](QWidget*, const QString& text) { messages_ << text; };
  }

  QString File(const std::string& suffix) const { return QString::fromStdString(dir_.Path("five" + suffix)); }
  // Finds the window's QTabWidget and dereferences it without a check, so a window without tabs
  // would crash here rather than fail.
  static QStringList TabNames(const ResultsWindow& window) {
    const QTabWidget* tabs = window.findChild<QTabWidget*>();
    QStringList names;
    for (int k = 0; k < tabs->count(); ++k) names << tabs->tabText(k);
    return names;
  }
  static QString CurrentTab(const ResultsWindow& window) {
    const QTabWidget* tabs = window.findChild<QTabWidget*>();
    return tabs->tabText(tabs->currentIndex());
  }

  ScratchFolder dir_;
  std::string sample_;
  ViewerDialogs dialogs_;
  QString chosen_;
  QStringList messages_;
};

// Whichever file of the set is chosen, the whole set opens, on the tab of
// what the file holds.
TEST_F(OpenResultsTest, AnyFileOfTheSetOpensTheWholeSetOnItsTab) {
  // Each file of the set, paired with the tab that should be in front. Both the JSON record and
  // the Noisevar-ARcoeff file land on Model.
  const struct {
    std::string suffix;
    const char* tab;
  } cases[] = {
      {"-iCoh.txt", "iCoh"}, {"-gPDC.txt", "gPDC"}, {"-PDC.txt", "PDC"},    {"-sGC.txt", "sGC"},
      {"-GC.txt", "GC"},     {"-model.json", "Model"}, {"-Noisevar-ARcoeff.txt", "Model"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suffix);
    // A fresh window per case keeps one case's current tab from carrying over to the next.
    ResultsWindow window(dialogs_);
    chosen_ = File(c.suffix);
    window.ChooseAndOpenResults();
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
    EXPECT_EQ(TabNames(window), (QStringList{"iCoh", "gPDC", "PDC", "sGC", "GC", "Model"}));
    EXPECT_EQ(CurrentTab(window), QString::fromLatin1(c.tab));
    // The title carries the stem "five", whichever file was chosen.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("arflow results · five"));
    ASSERT_NE(window.Granger(), nullptr);
    ASSERT_TRUE(window.Model()->Record());
    EXPECT_EQ(window.Model()->Record()->order, kOrder);
  }
}

TEST_F(OpenResultsTest, AFileOfNoSetIsRefusedByNameAndWhatWasShownStays) {
  ResultsWindow window(dialogs_);
  ASSERT_TRUE(window.OpenResults(File("-PDC.txt")));
  // The raw sample file belongs to no set. It yields exactly one message naming it, and the PDC
  // view opened before stays, with its tab in front.
  chosen_ = QString::fromStdString(sample_);
  window.ChooseAndOpenResults();
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].startsWith(chosen_ + QStringLiteral(" is not a file of a set of results")))
      << messages_[0].toStdString();
  EXPECT_EQ(TabNames(window), (QStringList{"iCoh", "gPDC", "PDC", "sGC", "GC", "Model"}));
  EXPECT_EQ(CurrentTab(window), QStringLiteral("PDC"));
}

// After a run the viewer works PDC's asymptotic thresholds out with the
// others': the same as arflow-cli's at the viewer's level, digit for digit
// of the table, at every pair and frequency.
TEST_F(OpenResultsTest, PdcThresholdsWorkedOutAfterARunAreThoseOfArflowCli) {
  ScratchFolder reference;
  // A reference run of PDC alone, with asymptotic significance at the viewer's alpha. Its
  // threshold table is the expected answer.
  AnalyseExample(reference, {"--measures", "pdc", "--significance", "asymptotic", "--alpha",
                             QString::number(kViewerAlpha).toStdString()});
  const ConnectivityTable expected =
      ReadConnectivityTable(reference.Path("five") + MeasureThresholdSuffix(ModelMeasure::kPdc));

  ResultsWindow window(dialogs_);
  ASSERT_TRUE(window.OpenResults(File("-iCoh.txt")));
  // The fixture's run had no significance, so PDC thresholds can only come from the ComputeModel
  // below.
  EXPECT_FALSE(window.GridWidget(Measure::kPdc)->Grid()->HasThresholds()) << "the run had no significance";
  Matrix samples;
  ASSERT_TRUE(ReadTxt1(2000, 5, sample_, samples));
  window.ComputeModel(sample_, std::move(samples), kOrder);
  QElapsedTimer clock;
  clock.start();
  // The same capped wait as in the model tab test: 50 ms slices for at most 60 s.
  while (window.Model()->Computing() && clock.elapsed() < 60000)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_FALSE(window.Model()->Computing());

  const SpectraGrid* grid = window.GridWidget(Measure::kPdc)->Grid();
  ASSERT_TRUE(grid->HasThresholds() && grid->HasIntervals());
  ASSERT_EQ(expected.NV, 5);
  ASSERT_EQ(expected.NumLines, kFreqs);
  for (int32_t from = 1; from <= 5; ++from) {
    for (int32_t to = 1; to <= 5; ++to) {
      if (from == to) continue;
      for (int32_t T = 1; T <= kFreqs; ++T) {
        SCOPED_TRACE(testing::Message() << from << " -> " << to << " at " << T);
        // The grid takes (to, from, T) while the table takes (T, from, to), both counting from 1.
        // Comparing ValueText strings checks the printed digits, not the exact bits.
        const std::optional<real> shown = grid->ThresholdAt(to, from, T);
        ASSERT_TRUE(shown);
        EXPECT_EQ(ValueText(*shown), ValueText(expected.Value(T, from, to)));
      }
    }
  }
  // The strongest PDC link of the example lies above its threshold.
  EXPECT_EQ(window.LinksTable(Measure::kPdc)->item(0, 5)->text(), QStringLiteral("✓"));
}

}  // namespace
}  // namespace arflow
