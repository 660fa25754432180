// The window's "Recording options", driven as a user would on Qt's
// offscreen platform: each option's effect is checked in the files the run
// writes, and the options left at their defaults give the three files of
// the analysis run itself.
#include "app/recording_options.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/exact/analysis_run.h"
#include "analysis/results/model_record.h"
#include "analysis/results/threshold_tables.h"
#include "app/labeled_edit.h"
#include "app/main_window.h"
#include "app/results_viewer.h"
#include "app/viewer/model_tab.h"
#include "app/viewer/results_window.h"
#include "tests/app/modal_recorder.h"
#include "tests/recording_files.h"
#include "tests/scratch_folder.h"
#include "tests/var_simulation.h"

namespace arflow {
namespace {

namespace fs = std::filesystem;
using testing_files::ReadBytes;
using testing_files::ScratchFolder;
using Texts = std::vector<std::string>;

constexpr const char* kResultSuffixes[] = {"-Noisevar-ARcoeff.txt", "-iCoh.txt", "-gPDC.txt"};

// Three series of a known order-2 process: series 1 drives 2, 2 drives 3.
Matrix OrderTwoSamples(int samples) {
  std::vector<DenseMatrix> a(2, DenseMatrix(3, 3));
  for (int i = 0; i < 3; ++i) {
    a[0](i, i) = 0.5;
    a[1](i, i) = -0.3;
  }
  a[0](1, 0) = 0.4;
  a[0](2, 1) = 0.3;
  return testing_var::Simulate(a, samples, 7);
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// The samples as CSV, every value exact: a time column at 250 Hz and the
// three series as Fz, Cz, Pz.
std::string CsvOf(const Matrix& X) {
  std::string text = "time,Fz,Cz,Pz\n";
  for (int t = 1; t <= X.NR; ++t) {
    text += Number((t - 1) / 250.0);
    for (int j = 1; j <= X.NC; ++j) text += "," + Number(X[t][j]);
    text += "\n";
  }
  return text;
}

// The same samples as the plain text of the sample file, columns as given.
std::string TextOf(const Matrix& X, const std::vector<int>& columns) {
  std::string text;
  for (int t = 1; t <= X.NR; ++t) {
    for (std::size_t c = 0; c < columns.size(); ++c) text += (c ? " " : "") + Number(X[t][columns[c]]);
    text += "\n";
  }
  return text;
}

// The three files of the analysis run on those columns at order P and
// n_freqs frequencies, named from `base`.
void ReferenceRun(const Matrix& X, const std::vector<int>& columns, int32_t P, int32_t n_freqs,
                  const std::string& base) {
  Matrix Y;
  Create1(X.NR, static_cast<int32_t>(columns.size()), Y);
  for (int t = 1; t <= X.NR; ++t)
    for (std::size_t c = 0; c < columns.size(); ++c) Y[t][static_cast<int32_t>(c) + 1] = X[t][columns[c]];
  iCoh_Do1(base, Y, P, 2 * n_freqs);
  Destroy1(Y);
}

class RecordingOptionsTest : public testing::Test {
 protected:
  RecordingOptionsTest() : samples_(OrderTwoSamples(1500)) {}
  ~RecordingOptionsTest() override { Destroy1(samples_); }

  std::string Path(const std::string& name) const { return folder_.Path(name); }
  std::string Write(const std::string& name, const std::string& bytes) {
    return folder_.Write(name, bytes);
  }

  void Choose(const std::string& path) {
    modals_.choices.push_back(QString::fromStdString(path));
    form_.FileButt->click();
  }
  // Opens the panel and waits for the channels of the file chosen.
  RecordingOptions& Open() {
    form_.Options->Toggle->click();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !form_.Options->Reading(); }, 20000));
    return *form_.Options;
  }
  Texts PressGo() {
    modals_.boxes.clear();
    form_.GoButt->click();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !form_.Running(); }, 60000));
    return modals_.Texts();
  }
  void ExpectTheReferenceFiles(const std::string& base, const std::string& reference) {
    for (const char* suffix : kResultSuffixes) {
      SCOPED_TRACE(suffix);
      ASSERT_TRUE(fs::exists(base + suffix));
      EXPECT_EQ(ReadBytes(base + suffix), ReadBytes(reference + suffix));
    }
  }
  static QTreeWidgetItem* Row(const RecordingOptions& options, const char* name) {
    const QList<QTreeWidgetItem*> found = options.Channels->findItems(QString::fromLatin1(name), Qt::MatchExactly);
    return found.size() == 1 ? found.front() : nullptr;
  }

  ScratchFolder folder_;
  Matrix samples_;
  ModalRecorder modals_;
  TForm1 form_;
};

TEST_F(RecordingOptionsTest, ClosedAtStartWithNoControlsAndOpensBelowTheProgress) {
  RecordingOptions& options = *form_.Options;
  EXPECT_FALSE(options.IsOpen());
  EXPECT_EQ(options.Channels, nullptr) << "made when the panel first opens";
  EXPECT_EQ(form_.size(), QSize(676, 307));
  EXPECT_GT(options.y(), form_.RunStepTxt->geometry().bottom());
  EXPECT_TRUE(QRect(0, 0, 676, 307).contains(options.geometry()));
  EXPECT_EQ(options.Toggle->text(), "&Recording options");

  options.Toggle->click();
  EXPECT_TRUE(options.IsOpen());
  EXPECT_GE(form_.height(), options.geometry().bottom());
  EXPECT_TRUE(options.Status->text().contains("Choose a recording"));
  // Tab goes on from Go into the panel's controls, and from them back to the file.
  std::vector<QWidget*> after_go;
  for (QWidget* w = form_.GoButt->nextInFocusChain(); w != form_.FileButt; w = w->nextInFocusChain())
    if (w->focusPolicy() & Qt::TabFocus) after_go.push_back(w);
  ASSERT_FALSE(after_go.empty());
  for (QWidget* w : after_go) EXPECT_TRUE(options.isAncestorOf(w)) << w->metaObject()->className();
  EXPECT_EQ(options.Toggle->focusPolicy(), Qt::ClickFocus) << "the window's own tab order stays";
  options.Toggle->click();
  EXPECT_FALSE(options.IsOpen());
  EXPECT_EQ(form_.size(), QSize(676, 307));
}

// The plain-text file with the panel closed, then open at its defaults: the
// analysis run's own three files, and no record.
TEST_F(RecordingOptionsTest, AtTheirDefaultsTheRunWritesTheThreeFilesOfTheAnalysisRun) {
  const std::string text = Write("plain.txt", TextOf(samples_, {1, 2, 3}));
  ReferenceRun(samples_, {1, 2, 3}, 3, 128, Path("reference.txt"));
  form_.Ptxt->setText("3");
  Choose(text);
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "open" : "closed");
    if (open) Open();
    EXPECT_TRUE(form_.Options->Options().AtDefaults());
    EXPECT_EQ(PressGo(), Texts{"finished"});
    ExpectTheReferenceFiles(Path("plain"), Path("reference"));
    EXPECT_FALSE(fs::exists(Path("plain-model.json")));
  }
}

// The CSV at the panel's defaults: every column a series, the time among
// them, as it always was; then the time column and the ticks make the run
// that of the channels ticked, at their rate.
TEST_F(RecordingOptionsTest, TheTimeColumnAndTheTicksChooseTheSeries) {
  const std::string csv = Write("rec.csv", CsvOf(samples_));
  Choose(csv);
  RecordingOptions& options = Open();
  ASSERT_EQ(options.Channels->topLevelItemCount(), 4);
  EXPECT_EQ(Row(options, "time")->checkState(0), Qt::Checked);
  EXPECT_EQ(Row(options, "Fz")->text(3), "–") << "no rate without a time column";

  options.TimeColumn->setCurrentText("time");
  emit options.TimeColumn->activated(options.TimeColumn->currentIndex());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !options.Reading(); }, 20000));
  ASSERT_EQ(options.Channels->topLevelItemCount(), 3);
  EXPECT_EQ(Row(options, "time"), nullptr);
  EXPECT_EQ(Row(options, "Cz")->text(3), "250 Hz");

  // The defaults with the time column: Fz, Cz, Pz.
  EXPECT_EQ(form_.Ptxt->text(), "3") << "the series follow the channels";
  EXPECT_EQ(PressGo(), Texts{"finished"});
  ReferenceRun(samples_, {1, 2, 3}, 3, 128, Path("three.txt"));
  ExpectTheReferenceFiles(Path("rec"), Path("three"));
  ModelRecord record = ReadModelRecord(Path("rec-model.json"));
  EXPECT_EQ(record.source.channels, (std::vector<std::string>{"Fz", "Cz", "Pz"}));
  ASSERT_TRUE(record.source.sampling_rate_hz);
  EXPECT_NEAR(*record.source.sampling_rate_hz, 250, 1e-9) << "from the times' spacing";

  // Pz unticked: the run of Fz and Cz.
  Row(options, "Pz")->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(form_.Ptxt->text(), "2");
  EXPECT_EQ(PressGo(), Texts{"finished"});
  ReferenceRun(samples_, {1, 2}, 3, 128, Path("two.txt"));
  ExpectTheReferenceFiles(Path("rec"), Path("two"));
  record = ReadModelRecord(Path("rec-model.json"));
  EXPECT_EQ(record.source.channels, (std::vector<std::string>{"Fz", "Cz"}));
  EXPECT_EQ(form_.Run.X.NC, 2);

  // One channel is no analysis.
  Row(options, "Cz")->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(PressGo(), Texts{"choose at least 2 channels: the analysis needs 2 time series or more"});
}

// An EDF of two rates with a trigger channel: at the defaults refused as
// before, pointing at the panel; the trigger channel unticked, and a tick of
// a channel of the other rate unticks those of the first.
TEST_F(RecordingOptionsTest, ChannelsOfOneRateAtATime) {
  using testing_recordings::EdfChannel;
  testing_recordings::EdfFile edf;
  edf.records = 20;
  const auto channel = [&](const char* name, int32_t per_record, int32_t seed) {
    EdfChannel c{name, per_record, {}};
    for (int32_t m = 0; m < per_record * edf.records; ++m) c.digital.push_back((m * 7919 + seed * 104729) % 20011 - 10000);
    return c;
  };
  edf.channels = {channel("Fz", 100, 1), channel("Cz", 100, 2), channel("Pz", 100, 3), channel("Pulse", 50, 4),
                  channel("Resp", 50, 5), channel("Status", 100, 6)};
  Choose(Write("mixed.edf", testing_recordings::EdfBytes(edf)));
  EXPECT_EQ(form_.Ptxt->text(), "5") << "the trigger channel is left out";
  EXPECT_EQ(PressGo(), Texts{"the channels have different sampling rates (Fz: 100 Hz, Pulse: 50 Hz); choose "
                             "channels of one rate under \"Recording options\""});

  RecordingOptions& options = Open();
  ASSERT_EQ(options.Channels->topLevelItemCount(), 6);
  EXPECT_EQ(Row(options, "Status")->checkState(0), Qt::Unchecked);
  EXPECT_EQ(Row(options, "Status")->text(1), "trigger");
  EXPECT_EQ(Row(options, "Pulse")->text(3), "50 Hz");
  EXPECT_EQ(Row(options, "Fz")->text(2), "uV");
  // Pulse ticked anew (untick, tick): Fz, Cz and Pz go, Resp stays.
  Row(options, "Pulse")->setCheckState(0, Qt::Unchecked);
  Row(options, "Pulse")->setCheckState(0, Qt::Checked);
  for (const char* name : {"Fz", "Cz", "Pz"}) EXPECT_EQ(Row(options, name)->checkState(0), Qt::Unchecked) << name;
  EXPECT_EQ(Row(options, "Resp")->checkState(0), Qt::Checked);

  EXPECT_EQ(form_.Ptxt->text(), "2");
  form_.Qtxt->setText("2");
  EXPECT_EQ(PressGo(), Texts{"finished"});
  const ModelRecord record = ReadModelRecord(Path("mixed-model.json"));
  EXPECT_EQ(record.source.channels, (std::vector<std::string>{"Pulse", "Resp"}));
  EXPECT_EQ(record.source.sampling_rate_hz, 50);
  EXPECT_EQ(record.source.units, (std::vector<std::string>{"uV", "uV"}));

  // Closed, the defaults again, and the refusal with them.
  options.Toggle->click();
  EXPECT_EQ(form_.Ptxt->text(), "5");
  ASSERT_EQ(PressGo().size(), 1u);
  EXPECT_TRUE(modals_.Texts().front().starts_with("the channels have different sampling rates"));
}

// The order of the process is 2: the order table chooses it, in place of the
// field's 3, and the files are those of the analysis run at order 2.
TEST_F(RecordingOptionsTest, TheAutomaticOrderChoosesTheOrderOfTheProcess) {
  const std::string text = Write("auto.txt", TextOf(samples_, {1, 2, 3}));
  form_.Ptxt->setText("3");
  Choose(text);
  RecordingOptions& options = Open();
  options.AutoOrder->click();
  EXPECT_FALSE(form_.Qtxt->isEnabled()) << "the field is not read";
  options.OrderCriterion->setCurrentText("BIC");
  form_.Qtxt->setText("not read");
  EXPECT_EQ(PressGo(), Texts{"finished"});
  ReferenceRun(samples_, {1, 2, 3}, 2, 128, Path("order2.txt"));
  ExpectTheReferenceFiles(Path("auto"), Path("order2"));
  const ModelRecord record = ReadModelRecord(Path("auto-model.json"));
  ASSERT_TRUE(record.order_selection);
  EXPECT_EQ(record.order_selection->criterion, Criterion::kBic);
  EXPECT_EQ(record.order, 2);
  EXPECT_EQ(form_.Run.Q, 2) << "the viewer works on the order chosen";
  EXPECT_EQ(options.ChosenOrder->text(), "the last run chose order 2");

  // Closed, the panel asks nothing: the field is read again.
  options.Toggle->click();
  EXPECT_TRUE(form_.Qtxt->isEnabled());
  EXPECT_TRUE(options.Options().AtDefaults());
  options.Toggle->click();
  EXPECT_FALSE(form_.Qtxt->isEnabled());
  options.AutoOrder->click();
  EXPECT_TRUE(form_.Qtxt->isEnabled());
}

TEST_F(RecordingOptionsTest, TheSignificanceWritesTheThresholdsAtItsLevel) {
  const std::string text = Write("sig.txt", TextOf(samples_, {1, 2, 3}));
  form_.Ptxt->setText("3");
  form_.Qtxt->setText("2");
  Choose(text);
  RecordingOptions& options = Open();
  EXPECT_FALSE(options.Alpha->isEnabled());
  options.Significance->click();
  options.Alpha->setValue(0.05);
  EXPECT_EQ(PressGo(), Texts{"finished"});
  ReferenceRun(samples_, {1, 2, 3}, 2, 128, Path("reference.txt"));
  ExpectTheReferenceFiles(Path("sig"), Path("reference"));
  for (const std::string_view suffix : {kICohThresholdSuffix, kGPDCThresholdSuffix})
    EXPECT_TRUE(fs::is_regular_file(Path("sig") + std::string(suffix))) << suffix;
  const ModelRecord record = ReadModelRecord(Path("sig-model.json"));
  ASSERT_TRUE(record.significance);
  EXPECT_EQ(record.significance->method, "asymptotic");
  EXPECT_EQ(record.significance->alpha, 0.05);
}

// The folder is made when missing; nothing is written beside the sample
// file, and the viewer is opened on what the run wrote there.
TEST_F(RecordingOptionsTest, TheOutputFolderTakesTheResults) {
  const std::string text = Write("out.txt", TextOf(samples_, {1, 2, 3}));
  form_.Ptxt->setText("3");
  Choose(text);
  std::vector<std::string> viewed;
  form_.ShowResults = [&](const std::string& base) { viewed.push_back(base); };
  RecordingOptions& options = Open();
  const std::string folder = Path("results/today");
  modals_.choices.push_back(QString::fromStdString(folder));
  options.ChooseFolder->click();
  EXPECT_EQ(options.OutputFolder->text().toStdString(), folder);
  EXPECT_EQ(PressGo(), Texts{"finished"});
  ReferenceRun(samples_, {1, 2, 3}, 3, 128, Path("reference.txt"));
  ExpectTheReferenceFiles(folder + "/out", Path("reference"));
  EXPECT_TRUE(fs::exists(folder + "/out-model.json"));
  for (const char* suffix : kResultSuffixes) EXPECT_FALSE(fs::exists(Path("out") + suffix)) << suffix;
  EXPECT_EQ(viewed, std::vector<std::string>{folder + "/out.txt"});

  // A folder that can't be made is refused before the run.
  const std::string blocked = Write("blocked", "");
  options.OutputFolder->setText(QString::fromStdString(blocked + "/sub"));
  const Texts shown = PressGo();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown.front().starts_with("can't create the output folder \"" + blocked + "/sub\": ")) << shown.front();
}

// After a window run on a recording the viewer has its channels' names,
// units and rate, on the grids and on the Model tab worked out afterwards.
TEST_F(RecordingOptionsTest, TheViewerOfARunHasTheRecordingsNamesUnitsAndRate) {
  // The process's samples as an EDF at 250 Hz, in steps of a thousandth.
  testing_recordings::EdfFile edf;
  edf.records = samples_.NR / 250;
  for (int j = 1; j <= 3; ++j) {
    testing_recordings::EdfChannel channel{std::string("EEG ") + "FCP"[j - 1] + "z", 250, {}};
    for (int t = 1; t <= samples_.NR; ++t) channel.digital.push_back(static_cast<int32_t>(std::lround(1000 * samples_[t][j])));
    channel.physical_min = -32.768;
    channel.physical_max = 32.767;
    edf.channels.push_back(channel);
  }
  OpenResultsAfterRuns(form_);
  Choose(Write("named.edf", testing_recordings::EdfBytes(edf)));
  form_.Qtxt->setText("2");
  EXPECT_EQ(PressGo(), Texts{"finished"});

  const QList<ResultsWindow*> viewers = form_.findChildren<ResultsWindow*>();
  ASSERT_EQ(viewers.size(), 1);
  const ResultsWindow& viewer = *viewers.front();
  EXPECT_EQ(viewer.SamplingRateField()->text(), "250");
  const QTableWidget* links = viewer.LinksTable(Measure::kICoh);
  ASSERT_EQ(links->rowCount(), 6);
  EXPECT_EQ(links->item(0, 0)->text(), "EEG Fz") << "Fz drives Cz, the strongest link";
  EXPECT_EQ(links->item(0, 1)->text(), "EEG Cz");

  const ModelTab* model = viewer.Model();
  QElapsedTimer clock;
  clock.start();
  while (model->Computing() && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_TRUE(model->Record());
  EXPECT_EQ(model->Record()->source.channels, (std::vector<std::string>{"EEG Fz", "EEG Cz", "EEG Pz"}));
  EXPECT_EQ(model->Record()->source.units, (std::vector<std::string>{"uV", "uV", "uV"}));
  EXPECT_EQ(model->Record()->source.sampling_rate_hz, 250);
}

}  // namespace
}  // namespace arflow
