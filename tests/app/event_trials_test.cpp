// The window's choice of events under "Recording options", on Qt's offscreen
// platform: the trials around the events ticked make the model that
// arflow-cli --epochs makes of the same file, byte for byte, and with
// nothing ticked the run is the one without the panel.
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/results/model_record.h"
#include "app/labeled_edit.h"
#include "app/main_window.h"
#include "app/recording_options.h"
#include "tests/app/modal_recorder.h"
#include "tests/cli/cli_process.h"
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

// 1500 samples at 250 Hz of three series of an order-2 process, with the
// stimuli "S  1" at the 1-based samples 30, 300, 600, 900 and 1200 and
// "S  2" at 450 and 1450: the first "S  1" has 29 samples before it, the
// last "S  2" 50 after it.
std::string WriteStimulusRecording(const ScratchFolder& folder) {
  std::vector<DenseMatrix> a(2, DenseMatrix(3, 3));
  for (int i = 0; i < 3; ++i) {
    a[0](i, i) = 0.5;
    a[1](i, i) = -0.3;
  }
  a[0](1, 0) = 0.4;
  a[0](2, 1) = 0.3;
  Matrix X = testing_var::Simulate(a, 1500, 11);
  testing_recordings::BrainVisionFile file;
  file.interval_us = 4000;
  file.channels = {{"Fz"}, {"Cz"}, {"Pz"}};
  for (int t = 1; t <= X.NR; ++t) file.digital.push_back({X[t][1], X[t][2], X[t][3]});
  Destroy1(X);
  for (const int64_t position : {30, 300, 600, 900, 1200}) file.markers.push_back({"Stimulus", "S  1", position});
  for (const int64_t position : {450, 1450}) file.markers.push_back({"Stimulus", "S  2", position});
  return testing_recordings::WriteBrainVision(folder, "stim", file);
}

class EventTrialsTest : public testing::Test {
 protected:
  void Choose(const std::string& path) {
    modals_.choices.push_back(QString::fromStdString(path));
    form_.FileButt->click();
  }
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
  static QListWidgetItem* Event(const RecordingOptions& options, const char* text) {
    const QList<QListWidgetItem*> found = options.Events->findItems(QString::fromLatin1(text), Qt::MatchExactly);
    return found.size() == 1 ? found.front() : nullptr;
  }
  void ExpectSameFiles(const std::string& base, const std::string& reference) {
    for (const char* suffix : kResultSuffixes) {
      SCOPED_TRACE(suffix);
      ASSERT_TRUE(fs::exists(reference + suffix));
      EXPECT_EQ(ReadBytes(base + suffix), ReadBytes(reference + suffix));
    }
  }

  ScratchFolder folder_;
  ModalRecorder modals_;
  TForm1 form_;
};

TEST_F(EventTrialsTest, TheTrialsAroundTheEventsTickedAreThoseOfTheCommandLine) {
  const std::string vhdr = WriteStimulusRecording(folder_);
  const std::string base = folder_.Path("stim");
  form_.Qtxt->setText("2");
  Choose(vhdr);

  // The panel closed: the recording as one trial.
  ASSERT_EQ(PressGo(), Texts{"finished"});
  for (const char* suffix : kResultSuffixes) fs::copy_file(base + suffix, folder_.Path("whole") + suffix);

  RecordingOptions& options = Open();
  ASSERT_EQ(options.Events->count(), 2);
  EXPECT_TRUE(options.Events->isEnabled());
  ASSERT_NE(Event(options, "Stimulus/S  1 (5)"), nullptr);
  ASSERT_NE(Event(options, "Stimulus/S  2 (2)"), nullptr);
  EXPECT_EQ(options.TMin->value(), -0.2);
  EXPECT_EQ(options.TMax->value(), 0.5);

  // Nothing ticked: the run without the panel.
  EXPECT_TRUE(options.Options().AtDefaults());
  ASSERT_EQ(PressGo(), Texts{"finished"});
  ExpectSameFiles(base, folder_.Path("whole"));
  const ModelRecord whole = ReadModelRecord(base + "-model.json");
  ASSERT_TRUE(whole.trials);
  EXPECT_EQ(whole.trials->count, 1);

  // At 250 Hz -0.2 s is 50 samples before the event and 0.5 s 125 after:
  // 176 samples, which the first "S  1" (29 before it) and the last "S  2"
  // (50 after it) leave; -0.1 s to 0.3 s is 101 samples, which every "S  1" holds.
  struct Case {
    std::vector<const char*> ticked;
    double tmin, tmax;
    const char* tmin_text;
    const char* tmax_text;
    int32_t count;
    int64_t length, dropped;
    Texts shown;
  };
  const std::vector<Case> cases = {
      {{"Stimulus/S  1 (5)"}, -0.2, 0.5, "-0.2", "0.5", 4, 176, 1,
       {"1 of the 5 trials leave the recording and are left out", "finished"}},
      {{"Stimulus/S  1 (5)"}, -0.1, 0.3, "-0.1", "0.3", 5, 101, 0, {"finished"}},
      {{"Stimulus/S  1 (5)", "Stimulus/S  2 (2)"}, -0.2, 0.5, "-0.2", "0.5", 5, 176, 2,
       {"2 of the 7 trials leave the recording and are left out", "finished"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ticked.size()) + " ticked, " + c.tmin_text + " to " + c.tmax_text);
    for (int row = 0; row < options.Events->count(); ++row) options.Events->item(row)->setCheckState(Qt::Unchecked);
    for (const char* text : c.ticked) Event(options, text)->setCheckState(Qt::Checked);
    options.TMax->setValue(c.tmax);
    options.TMin->setValue(c.tmin);
    ASSERT_EQ(options.TMin->value(), c.tmin);
    ASSERT_EQ(options.TMax->value(), c.tmax);
    EXPECT_EQ(PressGo(), c.shown);

    const std::string cli_folder = folder_.Path("cli");
    std::string descriptions = "Stimulus/S  1";
    if (c.ticked.size() == 2) descriptions += ",Stimulus/S  2";
    const testing_cli::Outcome cli =
        testing_cli::RunCli({"--order", "2", "--freqs", "128", "--epochs", descriptions, "--tmin", c.tmin_text,
                             "--tmax", c.tmax_text, "--outdir", cli_folder, vhdr});
    ASSERT_EQ(cli.status, 0) << cli.err;
    ExpectSameFiles(base, cli_folder + "/stim");

    const ModelRecord record = ReadModelRecord(base + "-model.json");
    ASSERT_TRUE(record.trials);
    EXPECT_EQ(record.trials->count, c.count);
    EXPECT_EQ(record.trials->lengths, std::vector<int64_t>(static_cast<std::size_t>(c.count), c.length));
    EXPECT_EQ(record.trials->dropped, c.dropped);
    EXPECT_EQ(*record.trials, *ReadModelRecord(cli_folder + "/stim-model.json").trials);
  }

  // Trials that all leave the recording are refused before the run.
  options.TMax->setValue(20);
  options.TMin->setValue(10);
  const Texts refused = PressGo();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused.front(), "each of the 7 trials leaves the samples read: choose T_min (Recording options) and T_max "
                             "within the recording");
  // A trial ends where it starts or after.
  options.TMax->setValue(5);
  EXPECT_EQ(options.TMax->value(), 10);
}

// An epoched set's epochs are its trials: its events are shown, not to be chosen.
TEST_F(EventTrialsTest, AnEpochedSetHasNoChoiceOfEvents) {
  if (std::string(ARFLOW_REFERENCE_PYTHON) == "false") GTEST_SKIP() << "no Debian python3";
  const std::string path = folder_.Path("epochs.set");
  const std::string command = std::string(ARFLOW_REFERENCE_PYTHON) + " " ARFLOW_EEGLAB_SET " v7 struct set 3 '" +
                              path + "'";
  const int status = std::system(command.c_str());
  if (status != 0 && WEXITSTATUS(status) == 77) GTEST_SKIP() << "scipy is missing";
  ASSERT_EQ(status, 0) << command;
  Choose(path);
  RecordingOptions& options = Open();
  ASSERT_GT(options.Events->count(), 0);
  EXPECT_FALSE(options.Events->isEnabled());
  EXPECT_FALSE(options.TMin->isEnabled());
  EXPECT_EQ(options.EventNote->text(), "epoched: its 3 epochs are the trials");
  options.Events->item(0)->setCheckState(Qt::Checked);
  EXPECT_FALSE(options.Options().event_trials);
}

}  // namespace
}  // namespace arflow
