/*
 * Tests the message box, the error box and the handler boundary of the platform layer. A
 * ModalRecorder made at the start of each test records every box instead of showing it, and
 * answers it with its reply. The destructor puts the previous runners back. The expected title,
 * "window_tests", is the name given to the QApplication that the test environment makes for this
 * process.
 */
#include "app/platform.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "tests/app/modal_recorder.h"
#include "toolkit/floating_point_faults.h"

namespace arflow {
namespace {

TEST(ShowMessageTest, ShowsTheTextUnderTheProgramsNameWithOneButton) {
  ModalRecorder modals;
  ShowMessage("finished");
  ASSERT_EQ(modals.boxes.size(), 1u);
  const ShownBox& box = modals.boxes.front();
  EXPECT_EQ(box.title, "window_tests");
  EXPECT_EQ(box.text, "finished");
  EXPECT_EQ(box.icon, QMessageBox::NoIcon);
  EXPECT_EQ(box.buttons, QMessageBox::Ok);
}

// A lone "\r" becomes "\n" ("one:\rtwo" gives "one:\ntwo"), while a "\r\n" pair and the text
// around it are kept byte for byte.
TEST(ShowMessageTest, ALoneCarriageReturnBreaksTheLine) {
  ModalRecorder modals;
  ShowMessage("one:\rtwo");
  ShowMessage("one\r\ntwo <8>");
  EXPECT_EQ(modals.Texts(), (std::vector<std::string>{"one:\ntwo", "one\r\ntwo <8>"}));
}

// One row per test: name becomes the test's suffix, raise throws the fault, and text is the box
// text expected for it.
struct FaultCase {
  const char* name;
  void (*raise)();
  const char* text;
};

class ErrorBoxTest : public testing::TestWithParam<FaultCase> {};

// The throw must stop the lambda, so after stays false. The box is the only one shown: a critical
// box with Ok as its default and Cancel on Escape, plus some informative text beyond the main
// line.
TEST_P(ErrorBoxTest, ShowsTheFaultThatEscapesAHandler) {
  ModalRecorder modals;
  bool after = false;
  AtHandlerBoundary([&] {
    GetParam().raise();
    after = true;
  });
  EXPECT_FALSE(after);
  ASSERT_EQ(modals.boxes.size(), 1u);
  const ShownBox& box = modals.boxes.front();
  EXPECT_EQ(box.title, "window_tests");
  EXPECT_EQ(box.text, GetParam().text);
  EXPECT_FALSE(box.informativeText.isEmpty());
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.buttons, QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box.defaultButton, QMessageBox::Ok);
  EXPECT_EQ(box.escapeButton, QMessageBox::Cancel);
}

// The rows cover the two floating-point kinds, a message that already ends in a full stop and gets
// no second one, bad_alloc, and a thrown int that maps to "Unknown fault.".
INSTANTIATE_TEST_SUITE_P(
    Faults, ErrorBoxTest,
    testing::Values(
        FaultCase{"DivisionByZero",
                  [] { throw FloatingPointFault(FloatingPointFaultKind::kDivisionByZero); },
                  "Division by zero."},
        FaultCase{"Overflow", [] { throw FloatingPointFault(FloatingPointFaultKind::kOverflow); },
                  "Floating point overflow."},
        FaultCase{"EndsWithFullStop", [] { throw std::runtime_error("Disk full."); }, "Disk full."},
        FaultCase{"OutOfMemory", [] { throw std::bad_alloc(); }, "Out of memory."},
        FaultCase{"NotAnException", [] { throw 42; }, "Unknown fault."}),
    [](const testing::TestParamInfo<FaultCase>& row) { return std::string(row.param.name); });

// The reply left at Ok lets ShowErrorBox return, and the text gains a final full stop: "Division
// by zero" is shown as "Division by zero.".
TEST(ErrorBoxTest, OkReturnsToTheCaller) {
  ModalRecorder modals;
  ShowErrorBox("Division by zero");
  EXPECT_EQ(modals.Texts(), std::vector<std::string>{"Division by zero."});
}

// Runs inside the death-test child. The exit code 3 marks the case where the box does not end the
// program, so it cannot be mistaken for the expected 0.
void EndFromErrorBox(QMessageBox::StandardButton reply) {
  ModalRecorder modals;
  modals.reply = reply;
  AtHandlerBoundary([] { throw std::runtime_error("Disk full"); });
  std::exit(3);  // not reached when the box ends the program
}

// Cancel on the error box ends the process with code 0.
TEST(ErrorBoxDeathTest, CancelEndsTheProgramWithExitCodeZero) {
  EXPECT_EXIT(EndFromErrorBox(QMessageBox::Cancel), testing::ExitedWithCode(0), "");
}

// The runner itself throws while the error box is up, and the process is still expected to exit
// with code 0 rather than reach exit(3).
TEST(ErrorBoxDeathTest, AFaultWhileTheBoxIsShownEndsTheProgram) {
  EXPECT_EXIT(
      {
        ModalRecorder modals;
        Modals().messageBox = [](QMessageBox&) -> int { throw std::runtime_error("broken"); };
        ShowErrorBox("Disk full");
        std::exit(3);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace arflow
