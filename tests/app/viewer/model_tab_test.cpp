// The Model tab of the results window on a model record, and on a model
// worked out from a run's samples.
#include "app/viewer/model_tab.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableWidget>

#include <filesystem>

#include "app/viewer/results_window.h"
#include "tests/scratch_folder.h"
#include "toolkit/sample_reader.h"

namespace arflow {
namespace {

using testing_files::ScratchFolder;

const std::string kTable2 =
    "           [1>1]           [1>2]           [2>1]           [2>2]\r\n"
    "  0.0000000E+000  0.0000000E+000  0.0000000E+000  0.0000000E+000\r\n"
    "  0.0000000E+000  5.0000000E-001  1.0000000E-002  0.0000000E+000\r\n";
const std::string kModel2 =
    "  1.0000000E+000  0.0000000E+000\r\n  0.0000000E+000  1.0000000E+000\r\n\r\n"
    "  5.0000000E-001  0.0000000E+000\r\n  0.0000000E+000  2.5000000E-001\r\n\r\n";

// Builds a record with each optional part filled (order selection, stability, whiteness, explained
// variance), so the tab has something to show in every text. The tests reset parts of it to reach
// the other branches.
ModelRecord HandRecord() {
  ModelRecord record;
  record.input = "/data/s.txt";
  record.series = 2;
  record.samples = 500;
  record.order = 1;
  record.arflow_version = "1.0.0";
  OrderTable table;
  table.max_order = 3;
  table.observations = 497;
  // The first entry of each row is the order. Only orders 1 and 2 have rows, although max_order is
  // 3 and `stopped` names order 3.
  table.rows = {{1, -0.2, -0.1, -0.15, 0.82}, {2, -0.19, -0.05, -0.12, 0.83}};
  table.stopped = "order 3: the residual covariance is singular";
  record.order_selection = OrderSelectionRecord{table, Criterion::kAic};
  // The middle value, 0.5, is what the stability text prints as the largest modulus. It equals the
  // larger diagonal entry of kModel2's second block.
  record.stability = Stability{{{0.5, 0}, {0.25, 0}}, 0.5, true};
  // The last value, 0.41, is the p that the whiteness text prints.
  record.whiteness = Whiteness{20, 60.1, 61.0, 76, 0.9, 0.41};
  // These show with one decimal as percentages: 0.25 gives "25.0 %" and 0.0625 gives "6.3 %".
  record.explained_variance = {0.25, 0.0625};
  return record;
}

// Collects the text of one column, top row first. It dereferences each item, so every row must
// have an item in that column.
std::vector<QString> Column(const QTableWidget* table, int column) {
  std::vector<QString> texts;
  for (int row = 0; row < table->rowCount(); ++row) texts.push_back(table->item(row, column)->text());
  return texts;
}

// Pumps the event loop in slices of up to 50 ms so the worker's result can reach the tab, and
// gives up after 60 s. It returns whether the work ended, so a hang fails an assertion instead of
// blocking the suite.
bool WaitUntilComputed(const ModelTab* tab) {
  QElapsedTimer clock;
  clock.start();
  while (tab->Computing() && clock.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  return !tab->Computing();
}

class ModelTabTest : public testing::Test {
 protected:
  // These hooks replace the window's dialogs: no table and no save path are ever chosen, and each
  // message is kept in messages_ so a test can check what the user would have been told.
  ModelTabTest() {
    dialogs_.chooseTable = [](QWidget*) { return QString(); };
    dialogs_.chooseSavePath = [](QWidget*, const QString&, const QString&, const QString&) { return QString(); };
    dialogs_.showMessage = [this](QWidget*, const QString& text) { messages_ << text; };
  }

  ScratchFolder dir_;
  ViewerDialogs dialogs_;
  QStringList messages_;
};

TEST_F(ModelTabTest, ShowsTheRecordBesideEarlierResultsOrSaysItIsMissing) {
  dir_.Write("s-iCoh.txt", kTable2);
  dir_.Write("s-gPDC.txt", kTable2);
  dir_.Write("s-Noisevar-ARcoeff.txt", kModel2);
  // The record goes beside the tables under the same stem "s", which is where the window looks for
  // it when it opens s-iCoh.txt.
  WriteModelRecord(dir_.Path("s-model.json"), HandRecord());
  ResultsWindow window(dialogs_);
  ASSERT_TRUE(window.OpenResults(QString::fromStdString(dir_.Path("s-iCoh.txt"))));
  const ModelTab* tab = window.Model();
  // The record is read from disk, so no worker starts and the tab is idle at once.
  EXPECT_FALSE(tab->Computing());
  EXPECT_EQ(tab->Status(), QStringLiteral("Model of s.txt: 2 series, 500 samples, order 1, the minimum of AIC"));
  EXPECT_EQ(tab->WhitenessText(), QStringLiteral("residuals look white, p = 0.41"));
  EXPECT_EQ(tab->StabilityText(),
            QStringLiteral("stable: every eigenvalue lies inside the unit circle (largest modulus 0.5)"));
  EXPECT_EQ(Column(tab->ExplainedVariance(), 1), (std::vector<QString>{"25.0 %", "6.3 %"}));
  EXPECT_EQ(Column(tab->ExplainedVariance(), 0), (std::vector<QString>{"1", "2"})) << "plain text names none";
  ASSERT_TRUE(tab->Record() && tab->Record()->order_selection);
  EXPECT_EQ(tab->Record()->order_selection->table.rows.size(), 2u);
  EXPECT_TRUE(messages_.isEmpty());

  // Showing the Model tab leaves the current measure at iCoh. Export then refuses with a message,
  // because it needs a grid tab to be in front.
  window.ShowModel();
  EXPECT_TRUE(window.ModelShown());
  EXPECT_EQ(window.CurrentMeasure(), Measure::kICoh) << "the grid tab shown last";
  window.ExportPng();
  EXPECT_EQ(messages_, QStringList{"Export saves the grid of a measure's tab, such as iCoh or gPDC: choose one."});

  // A record of a given order, of a file too short for the whiteness test.
  ModelRecord given = HandRecord();
  // Without order selection the status loses its criterion clause. Without whiteness the tab says
  // that no test was run.
  given.order_selection.reset();
  given.whiteness.reset();
  WriteModelRecord(dir_.Path("s-model.json"), given);
  // Reopening refills the same ModelTab object, so `tab` stays usable across OpenResults calls.
  ASSERT_TRUE(window.OpenResults(QString::fromStdString(dir_.Path("s-iCoh.txt"))));
  EXPECT_EQ(tab->Status(), QStringLiteral("Model of s.txt: 2 series, 500 samples, order 1"));
  EXPECT_EQ(tab->WhitenessText(), QStringLiteral("not tested: too few residuals for the test's lags"));
  EXPECT_TRUE(tab->Record() && !tab->Record()->order_selection);

  // Opening still succeeds without the record, because the tables are there. The tab then holds no
  // record, and its status names the path where the record was expected.
  std::filesystem::remove(dir_.Path("s-model.json"));
  ASSERT_TRUE(window.OpenResults(QString::fromStdString(dir_.Path("s-gPDC.txt"))));
  EXPECT_FALSE(tab->Record());
  EXPECT_EQ(tab->Status().toStdString(), "No model record " + dir_.Path("s-model.json") +
                                             ": arflow-cli writes one with every run, with the order table and the "
                                             "checks of the model.");

  // The file holds valid JSON that is not a model record. The open still succeeds, but the tab
  // holds no record and its status quotes the path.
  dir_.Write("s-model.json", "{\"input\": 3}");
  ASSERT_TRUE(window.OpenResults(QString::fromStdString(dir_.Path("s-gPDC.txt"))));
  EXPECT_FALSE(tab->Record());
  EXPECT_TRUE(tab->Status().startsWith(QString::fromStdString("\"" + dir_.Path("s-model.json") +
                                                              "\" is not a model record that arflow wrote")))
      << tab->Status().toStdString();
}

// The series of a recording go by the names its record holds.
TEST_F(ModelTabTest, NamesTheSeriesByTheirChannels) {
  dir_.Write("s-iCoh.txt", kTable2);
  dir_.Write("s-gPDC.txt", kTable2);
  dir_.Write("s-Noisevar-ARcoeff.txt", kModel2);
  ModelRecord record = HandRecord();
  // With channel names set, the explained-variance rows are named by channel instead of being
  // numbered from 1.
  record.source.channels = {"Fz", "Cz"};
  WriteModelRecord(dir_.Path("s-model.json"), record);
  ResultsWindow window(dialogs_);
  ASSERT_TRUE(window.OpenResults(QString::fromStdString(dir_.Path("s-iCoh.txt"))));
  EXPECT_EQ(Column(window.Model()->ExplainedVariance(), 0), (std::vector<QString>{"Fz", "Cz"}));
}

TEST_F(ModelTabTest, WorksTheModelOfARunOutOnAWorkerThread) {
  // Reads 2000 samples of 5 series from the example file. It is called once per ComputeModel, so
  // each call gets a freshly read matrix.
  const auto samples = [] {
    Matrix x;
    EXPECT_TRUE(ReadTxt1(2000, 5, ARFLOW_EXAMPLE_FILE, x));
    return x;
  };
  {
    // A window closed while the work goes on stops it and waits for its thread.
    ResultsWindow window(dialogs_);
    // The block ends while Computing() is still true. The test only gets past the closing brace if
    // destroying the window returns.
    window.ComputeModel(ARFLOW_EXAMPLE_FILE, samples(), 3);
    EXPECT_TRUE(window.Model()->Computing());
  }

  ResultsWindow window(dialogs_);
  window.ComputeModel(ARFLOW_EXAMPLE_FILE, samples(), 3);
  const ModelTab* tab = window.Model();
  EXPECT_TRUE(tab->Computing());
  // While work runs, the status names the order and the file's base name, not its full path.
  EXPECT_EQ(tab->Status(),
            QStringLiteral("Working out the order table and the checks of the model of order 3 from five_series.txt…"));
  ASSERT_TRUE(WaitUntilComputed(tab));
  EXPECT_EQ(tab->Status(), QStringLiteral("Model of five_series.txt: 5 series, 2000 samples, order 3, the minimum of AIC"));
  ASSERT_TRUE(tab->Record() && tab->Record()->order_selection);
  const OrderTable& table = tab->Record()->order_selection->table;
  // statsmodels on this file: AIC, HQ and FPE choose 3, BIC 2.
  EXPECT_EQ(table.max_order, 25);
  EXPECT_EQ(table.Chosen(Criterion::kAic), 3);
  EXPECT_EQ(table.Chosen(Criterion::kBic), 2);
  EXPECT_EQ(table.Chosen(Criterion::kHq), 3);
  EXPECT_EQ(table.Chosen(Criterion::kFpe), 3);
  EXPECT_TRUE(tab->StabilityText().startsWith(QStringLiteral("stable:")));
  EXPECT_TRUE(tab->WhitenessText().startsWith(QStringLiteral("residuals look white")))
      << tab->WhitenessText().toStdString();
  // There is one explained-variance row per series: 5.
  EXPECT_EQ(tab->ExplainedVariance()->rowCount(), 5);
  EXPECT_TRUE(messages_.isEmpty());
}

}  // namespace
}  // namespace arflow
