// The window with result files that can't be written, with runs that finish
// or are refused, and with inputs under odd paths: the input file is never
// opened for writing nor changed, and "finished" only follows a run that
// wrote its files.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/exact/result_names.h"
#include "app/labeled_edit.h"
#include "app/main_window.h"
#include "tests/app/modal_recorder.h"
#include "tests/fault_injection.h"
#include "tests/input_safety_cases.h"
#include "tests/scratch_folder.h"

namespace arflow {
namespace {

namespace fs = std::filesystem;
using testing_files::FileSizeLimit;
using testing_files::InputWatch;
using testing_files::OrdinaryUserFileAccess;
using testing_files::ScratchFolder;
using testing_runs::Fields;
using testing_runs::Needs;

// One window, its boxes recorded, and a press of "Go" on a file.
class Window {
 public:
  // Replaces the viewer hand-off with a flag, so a finished run records that the viewer would have
  // opened instead of opening a window; viewed() reports it.
  Window() {
    form_.ShowResults = [this](const std::string&) { viewed_ = true; };
  }

  // Types the four fields, queues the input path as the file dialog's answer and clicks the file
  // button to take it, then presses Go and waits up to 60 s for the worker. A timeout fails the
  // expectation but still returns whatever texts were recorded.
  std::vector<std::string> Run(const std::string& input, const Fields& fields) {
    form_.Ptxt->setText(fields.series);
    form_.Qtxt->setText(fields.order);
    form_.NTtxt->setText(fields.samples);
    form_.NFreqTxt->setText(fields.freqs);
    modals_.choices.push_back(QString::fromStdString(input));
    form_.FileButt->click();
    // Cleared after the file choice, so only boxes raised by Go are returned and checked.
    modals_.boxes.clear();
    form_.GoButt->click();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !form_.Running(); }, 60000));
    return modals_.Texts();
  }

  const std::vector<ShownBox>& boxes() const { return modals_.boxes; }
  bool viewed() const { return viewed_; }

 private:
  // Declared before form_, so the recorder is built before the window and destroyed after it.
  ModalRecorder modals_;
  TForm1 form_;
  bool viewed_ = false;
};

// Each parameter names the result file that is blocked, the reason text the box must quote, and
// what the scene needs from the host.
class WindowResultFaultTest : public testing::TestWithParam<testing_runs::ResultFault> {};

TEST_P(WindowResultFaultTest, ShowsTheErrorBoxNamingTheFileAndNoFinished) {
  const testing_runs::ResultFault& fault = GetParam();
  const testing_runs::FaultScene scene(fault);
  // The scene reports why it can't be set up on this host (for example a limit the system won't
  // grant); the test is then skipped, not failed.
  if (!scene.unavailable().empty()) GTEST_SKIP() << scene.unavailable();
  const std::string& input = scene.input();
  // Taken before the run, so Changes() compares against the input as it was before Go.
  const InputWatch watch(input);

  Window window;
  {
    // The ordinary-user access and the size limit live only inside this block, so they are lifted
    // before the assertions and the scene's cleanup run.
    std::optional<OrdinaryUserFileAccess> user;
    if (fault.needs == Needs::kOrdinaryUser) user.emplace();
    std::optional<FileSizeLimit> limit;
    if (fault.needs == Needs::kFileSizeLimit) limit.emplace(testing_runs::kFileSizeLimit);
    window.Run(input, testing_runs::kFaultFields);
  }
  const std::string blocked = testing_runs::ResultPath(input, fault.blocked).string();
  // A single box: the error box, with no "finished" box after it.
  ASSERT_EQ(window.boxes().size(), 1u) << "no finished after the error box";
  const ShownBox& box = window.boxes().front();
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_TRUE(box.text.startsWith("can't ")) << box.text.toStdString();
  // The text must quote the blocked path and then the fault's reason, as in "\"…/x-iCoh.txt\":
  // <reason>." with the closing period.
  EXPECT_NE(box.text.toStdString().find("\"" + blocked + "\": " + fault.reason + "."), std::string::npos)
      << box.text.toStdString();
  EXPECT_FALSE(window.viewed());
  EXPECT_EQ(watch.Changes(), "");
  // The earlier results as they were, and no temporary left beside them.
  EXPECT_EQ(testing_runs::FolderContents(scene.folder()), scene.before());
}

// Each instance is named after its fault, so a failure names the fault.
INSTANTIATE_TEST_SUITE_P(Window, WindowResultFaultTest, testing::ValuesIn(testing_runs::kResultFaults),
                         [](const auto& test) { return testing_runs::TestName(test.param.name); });

class WindowLinkAtResultTest : public testing::TestWithParam<testing_runs::LinkAtResult> {};

TEST_P(WindowLinkAtResultTest, IsReplacedByTheResultAndWhatItLinksToStaysUntouched) {
  // The helper places the link and checks what it points to; this lambda only runs one window on
  // the input and requires "finished".
  testing_runs::ExpectLinkReplacedByResult(GetParam(), [](const std::string& input) {
    Window window;
    EXPECT_EQ(window.Run(input, testing_runs::kOddPathFields), std::vector<std::string>{"finished"});
  });
}

INSTANTIATE_TEST_SUITE_P(Window, WindowLinkAtResultTest, testing::ValuesIn(testing_runs::kLinksAtResults),
                         [](const auto& test) { return testing_runs::TestName(test.param.name); });

TEST(WindowRunOutOfMemory, ShowsTheErrorBoxAndWritesNothing) {
  // Without a usable address-space limit the out-of-memory path can't be reached, so the test is
  // skipped.
  if (!testing_runs::kCanLimitMemory) GTEST_SKIP() << "the sanitizers' shadow memory leaves no room for a limit";
  ScratchFolder folder;
  const std::string input = folder.Write("rec.txt", testing_runs::OutOfMemoryInput());
  // Earlier results are written first, so a run that wrote or removed anything would change the
  // listing compared with before.
  testing_runs::WriteEarlierResults(input, testing_runs::kOutOfMemoryEarlierFields);
  const auto before = testing_runs::FolderContents(folder.Path(""));
  Window window;
  {
    // The limit holds only during the run and is lifted before the assertions allocate again.
    const testing_files::AddressSpaceLimit limit(testing_runs::kOutOfMemoryHeadroom);
    window.Run(input, testing_runs::kOutOfMemoryFields);
  }
  ASSERT_EQ(window.boxes().size(), 1u);
  EXPECT_EQ(window.boxes().front().icon, QMessageBox::Critical);
  EXPECT_EQ(window.boxes().front().text.toStdString(), "Out of memory.");
  EXPECT_FALSE(window.viewed());
  EXPECT_EQ(testing_runs::FolderContents(folder.Path("")), before);
}

TEST(WindowInput, IsNeverOpenedForWritingWhetherTheRunFinishesOrNot) {
  for (const testing_runs::InputRun& c : testing_runs::InputRuns()) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const std::string input = folder.Write("samples.txt", c.text);
    const InputWatch watch(input);
    Window window;
    const std::vector<std::string> texts = window.Run(input, c.fields);
    // The texts are exactly {"finished"} when the case is expected to finish and something else
    // when it isn't; the viewer hand-off follows the same rule.
    EXPECT_EQ(texts == std::vector<std::string>{"finished"}, c.finishes) << testing::PrintToString(texts);
    EXPECT_EQ(window.viewed(), c.finishes);
    EXPECT_EQ(watch.Changes(), "");
  }
}

TEST(WindowInput, TakesLongAndOddPaths) {
  for (const testing_runs::OddPath& odd : testing_runs::kOddPaths) {
    // A name that is no UTF-8 text can't be shown or chosen in the window.
    if (!odd.utf8) continue;
    SCOPED_TRACE(odd.name);
    ScratchFolder folder;
    const fs::path input = odd.make(folder.Path(""));
    // 200 rows of 3 series, as in the other runs on odd paths.
    testing_runs::WriteFile(input, testing_runs::SampleText(200, 3));
    const InputWatch watch(input);
    Window window;
    EXPECT_EQ(window.Run(input, testing_runs::kOddPathFields), std::vector<std::string>{"finished"});
    // Each of the three results must be written beside the input, in the same folder, whatever its
    // name.
    for (std::string_view suffix : {kModelFileSuffix, kICohTableSuffix, kGPDCTableSuffix}) {
      const fs::path result = testing_runs::ResultPath(input, suffix);
      EXPECT_EQ(result.parent_path(), input.parent_path());
      EXPECT_TRUE(fs::is_regular_file(result)) << result;
    }
    EXPECT_EQ(watch.Changes(), "");
  }
}

}  // namespace
}  // namespace arflow
