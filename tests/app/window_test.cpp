/*
 * Drives the main window through its own widgets: its default texts and fixed geometry, the Tab
 * order, the checks on the four fields, a run on the worker with its progress, the file dialog,
 * and the hand-off to ShowResults once a run has finished. The fixture gives each test a fresh
 * temporary folder and a ModalRecorder that answers each file dialog from a queue of choices and
 * records every box shown. Helpers type the fields, choose a file through the dialog and press Go.
 * Each press clears the recorded boxes, waits for Running() to turn false and returns only that
 * press's texts, so a test compares exactly what one run showed.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/labeled_edit.h"
#include "app/open_dialog.h"
#include "tests/app/modal_recorder.h"
#include "tests/estimation_cases.h"
#include "tests/input_safety_cases.h"

namespace arflow {
namespace {

namespace fs = std::filesystem;

using testing_runs::SampleText;

class WindowTest : public testing::Test {
 protected:
  // The folder is named after the process id, so test processes running at once don't share it; it
  // is removed first, so leftovers of an aborted run can't make the file-existence checks pass.
  WindowTest() : dir_(fs::temp_directory_path() / ("arflow-window-" + std::to_string(::getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~WindowTest() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& text) {
    // Binary, so the text is written byte for byte and a "\r\n" in it stays as written.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  fs::path Path(const std::string& name) const { return dir_ / name; }

  // Chooses path through the file dialog, as the user would.
  void Choose(const std::string& path) {
    // The choice is queued first; the click opens the dialog, and the recorder answers it with
    // this path.
    modals_.choices.push_back(QString::fromStdString(path));
    form_.FileButt->click();
  }
  void SetTexts(const char* P, const char* Q, const char* NT, const char* NFreq) {
    form_.Ptxt->setText(P);
    form_.Qtxt->setText(Q);
    form_.NTtxt->setText(NT);
    form_.NFreqTxt->setText(NFreq);
  }
  // Presses Go and waits for the run to end, its boxes shown.
  std::vector<std::string> PressGo() {
    // Boxes from the file choice or an earlier press are dropped, so the returned texts belong to
    // this press only.
    modals_.boxes.clear();
    form_.GoButt->click();
    // A run that takes longer than 60 s fails here; the texts recorded so far are still returned.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !form_.Running(); }, 60000));
    return modals_.Texts();
  }

  fs::path dir_;
  ModalRecorder modals_;
  TForm1 form_;
};

using Texts = std::vector<std::string>;

TEST_F(WindowTest, StartsWithTheDefaults) {
  EXPECT_EQ(form_.windowTitle(), "isolated effective coherence");
  // Fixed size; the progress test checks that the bar stays inside this 676 by 307 rectangle.
  EXPECT_EQ(form_.size(), QSize(676, 307));
  EXPECT_EQ(form_.FileTxt->text(), "file?");
  EXPECT_EQ(form_.Ptxt->text(), "5");
  EXPECT_EQ(form_.Qtxt->text(), "3");
  EXPECT_EQ(form_.NTtxt->text(), "0");
  EXPECT_EQ(form_.NFreqTxt->text(), "128");
  EXPECT_EQ(form_.Ptxt->EditLabel()->text(), "Number of time series");
  EXPECT_EQ(form_.NFreqTxt->EditLabel()->text(), "Number of discrete freqs");
  EXPECT_EQ(form_.Label2->text(), "(for output results, power of 2)");
  EXPECT_EQ(form_.font().pixelSize(), 11);
  EXPECT_FALSE(form_.windowIcon().isNull());

  // Run stays zeroed until Go is pressed: the default texts in the fields don't fill it.
  EXPECT_EQ(form_.Run.P, 0);
  EXPECT_EQ(form_.Run.Q, 0);
  EXPECT_EQ(form_.Run.NT, 0);
  EXPECT_EQ(form_.Run.NFreq, 0);
  EXPECT_TRUE(form_.Run.FN.empty());
  EXPECT_EQ(form_.Run.X.NR, 0);

  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Centred on the primary screen, within 2 pixels of its centre.
  EXPECT_LE((form_.geometry().center() - screen.center()).manhattanLength(), 2);
}

TEST_F(WindowTest, PlacesEveryControlAtItsCornerWithoutLayouts) {
  struct Place {
    const char* name;
    QWidget* control;
    QRect expected;
  };
  // Rectangles are x, y, width, height in form coordinates.
  for (const Place& p : {Place{"FileButt", form_.FileButt, {10, 15, 75, 25}},
                         Place{"GoButt", form_.GoButt, {10, 127, 75, 25}},
                         Place{"Ptxt", form_.Ptxt, {10, 70, 121, 21}},
                         Place{"Qtxt", form_.Qtxt, {160, 70, 121, 21}},
                         Place{"NTtxt", form_.NTtxt, {310, 70, 121, 21}},
                         Place{"NFreqTxt", form_.NFreqTxt, {460, 70, 121, 21}}}) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(p.control->geometry(), p.expected);
  }
  for (const TLabeledEdit* edit : {form_.Ptxt, form_.Qtxt, form_.NTtxt, form_.NFreqTxt}) {
    const QRect caption = edit->EditLabel()->geometry();
    // Caption at y 54 and 13 high ends at row 66; the edit at y 70 leaves 70 − 67 = 3 rows of gap.
    EXPECT_EQ(caption.topLeft(), QPoint(edit->x(), 54));
    EXPECT_EQ(caption.height(), 13);
    EXPECT_GE(caption.width(), 121);
    EXPECT_EQ(edit->y() - (caption.bottom() + 1), 3);
  }
  EXPECT_EQ(form_.FileTxt->pos(), QPoint(91, 20));
  EXPECT_EQ(form_.Label1->pos(), QPoint(310, 97));
  EXPECT_EQ(form_.Label2->pos(), QPoint(460, 97));
  EXPECT_EQ(form_.Label3->pos(), QPoint(460, 116));

  EXPECT_EQ(form_.layout(), nullptr);
  // With no layout, resizing the form must leave each control where it was.
  form_.resize(1000, 600);
  EXPECT_EQ(form_.GoButt->geometry(), QRect(10, 127, 75, 25));
  EXPECT_EQ(form_.NFreqTxt->geometry(), QRect(460, 70, 121, 21));
}

TEST_F(WindowTest, TabsThroughTheButtonsAndEditsInOrder) {
  std::vector<QWidget*> order;
  QWidget* w = form_.FileButt;
  // Walks the focus chain once, from FileButt back to it, keeping only the widgets that take Tab
  // focus.
  do {
    if (w->focusPolicy() & Qt::TabFocus) order.push_back(w);
    w = w->nextInFocusChain();
  } while (w != form_.FileButt);
  EXPECT_EQ(order, (std::vector<QWidget*>{form_.FileButt, form_.Ptxt, form_.Qtxt, form_.NTtxt,
                                          form_.NFreqTxt, form_.GoButt}));
  for (QLabel* label : {form_.FileTxt, form_.Label1, form_.Label2, form_.Label3}) {
    EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
  }
}

TEST_F(WindowTest, EnterAndEscPressNoButton) {
  // Return, Enter and Escape on the buttons, an edit and the form itself must neither start a run
  // nor open a dialog, so no button may act as a default.
  for (QWidget* target : std::vector<QWidget*>{form_.GoButt, form_.FileButt, form_.Ptxt, &form_}) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
      QTest::keyClick(target, key);
    }
  }
  EXPECT_TRUE(modals_.boxes.empty());
  EXPECT_TRUE(modals_.dialogs.empty());
}

TEST_F(WindowTest, GoAtOnceAsksForAFile) {
  // No file has been chosen yet, so Go asks for one.
  EXPECT_EQ(PressGo(), Texts{"select an input file"});
}

TEST_F(WindowTest, ShowsTheFirstRefusalOnly) {
  const std::string samples = Write("samples.txt", SampleText(50, 5));
  struct Case {
    const char* name;
    const char *P, *Q, *NT, *NFreq;
    std::string file;
    const char* message;
  };
  const std::string missing = Path("missing.txt").string();
  // One press per case; only the first failing check is shown. "SeriesText" is refused as text
  // because of its trailing space, not as less than 2; in "SeveralWrong" the series "x" is checked
  // first, so its message wins over the order, count, frequencies and missing file; in
  // "OrderRange" the order 16 reaches 2 × 8 frequencies.
  for (const Case& c :
       {Case{"Series", "1", "3", "0", "128", samples, "error in number of time series < 2"},
        Case{"SeriesText", "5 ", "3", "0", "128", samples, "error in number of time series"},
        Case{"Order", "5", "0", "0", "128", samples, "error in AR order <1"},
        Case{"Samples", "5", "3", "-1", "128", samples, "error in number of time samples <0"},
        Case{"Freqs", "5", "3", "0", "7", samples, "error in number of discrete frequencies <8"},
        Case{"PowerOfTwo", "5", "3", "0", "12", samples,
             "error in number of discrete frequencies, must be power of two:\n"
             "8 or 16 or 32 or 64 or 128 or 256 or ..."},
        Case{"FreqsRange", "5", "3", "0", "8192", samples,
             "error in number of discrete frequencies >4096"},
        Case{"OrderRange", "5", "16", "0", "8", samples,
             "error in AR order >= 2 x number of discrete frequencies"},
        Case{"Missing", "5", "3", "0", "128", missing, "error in file: can't find"},
        Case{"Folder", "5", "3", "0", "128", dir_.string(), "error in file: can't find"},
        Case{"SeveralWrong", "x", "0", "-1", "12", missing, "error in number of time series"}}) {
    SCOPED_TRACE(c.name);
    SetTexts(c.P, c.Q, c.NT, c.NFreq);
    Choose(c.file);
    EXPECT_EQ(PressGo(), Texts{c.message});
    // No refusal may write a result.
    EXPECT_FALSE(fs::exists(Path("samples-iCoh.txt")));
  }
}

TEST_F(WindowTest, ARunWritesTheThreeFilesThenSaysFinished) {
  const std::string samples = Write("samples.txt", SampleText(300, 5));
  std::vector<std::string> viewed;
  // The hook runs when the viewer would open; checking inside it that "finished" is already
  // recorded shows that the box came first.
  form_.ShowResults = [&](const std::string& file) {
    viewed.push_back(file);
    EXPECT_EQ(modals_.Texts(), Texts{"finished"}) << "the viewer opens after the box is closed";
  };
  Choose(samples);
  EXPECT_EQ(PressGo(), Texts{"finished"});
  for (const char* name : {"samples-Noisevar-ARcoeff.txt", "samples-iCoh.txt", "samples-gPDC.txt"}) {
    EXPECT_TRUE(fs::is_regular_file(Path(name))) << name;
  }
  EXPECT_EQ(viewed, std::vector<std::string>{samples});
  // A count of 0 means "count the samples"; the window writes the counted 300 back into the field.
  EXPECT_EQ(form_.NTtxt->text(), "300");
  EXPECT_EQ(form_.Run.X.NR, 300);
  EXPECT_EQ(form_.Run.X.NC, 5);
  EXPECT_EQ(form_.Run.Q, 3);
}

TEST_F(WindowTest, TheCountFillsTheFieldAndTheNextPressReusesIt) {
  const std::string first = Write("first.txt", SampleText(120, 5));
  Choose(first);
  EXPECT_EQ(PressGo(), Texts{"finished"});
  EXPECT_EQ(form_.NTtxt->text(), "120");
  // With the default 128 in the frequency field, Run.NFreq holds 256.
  EXPECT_EQ(form_.Run.NFreq, 256);

  // A second press without a new choice reads the 120 the window filled in.
  EXPECT_EQ(PressGo(), Texts{"finished"});
  EXPECT_EQ(form_.NTtxt->text(), "120");
  EXPECT_EQ(form_.Run.X.NR, 120);
  EXPECT_EQ(form_.Run.NFreq, 256) << "the FFT length is taken from the text on every press";
}

// A run on 5000 samples with the count at 0, then an 8000-sample file: the
// count the window filled in once made the second run read 5000 samples.
TEST_F(WindowTest, ANewFileSetsTheCountTheWindowFilledInBackToZero) {
  const std::string shorter = Write("shorter.txt", SampleText(5000, 5));
  const std::string longer = Write("longer.txt", SampleText(8000, 5));
  Choose(shorter);
  EXPECT_EQ(PressGo(), Texts{"finished"});
  EXPECT_EQ(form_.NTtxt->text(), "5000");

  Choose(longer);
  // A new file resets a count the window filled in back to 0, so the longer file is counted in
  // full rather than cut to 5000 rows.
  EXPECT_EQ(form_.NTtxt->text(), "0");
  EXPECT_EQ(PressGo(), Texts{"finished"});
  EXPECT_EQ(form_.NTtxt->text(), "8000");
  EXPECT_EQ(form_.Run.X.NR, 8000);

  // A count the user typed stays with the next file.
  form_.NTtxt->selectAll();
  // A typed count is kept: 6000 on the 5000-row file stops at its last line, naming row 5001.
  QTest::keyClicks(form_.NTtxt, "6000");
  Choose(shorter);
  EXPECT_EQ(form_.NTtxt->text(), "6000");
  EXPECT_EQ(PressGo(), Texts{"error in file: line 5000: the file ends before row 5001, column 1"});
}

TEST_F(WindowTest, RefusesWhatCantBeEstimatedAndWritesNothing) {
  for (const testing_runs::EstimationCase& c : testing_runs::EstimationCases()) {
    SCOPED_TRACE(c.name);
    const std::string samples = Write("case.txt", c.text);
    SetTexts(c.series, "3", "0", "128");
    Choose(samples);
    const Texts shown = PressGo();
    ASSERT_EQ(shown.size(), 1u);
    for (const char* name : {"case-Noisevar-ARcoeff.txt", "case-iCoh.txt", "case-gPDC.txt"}) {
      // The three results exist only for cases without a refusal message; they are removed after
      // each case, so the next case starts with none.
      EXPECT_EQ(fs::exists(Path(name)), c.message.empty()) << name;
      fs::remove(Path(name));
    }
    if (c.message.empty()) {
      EXPECT_EQ(shown.front(), "finished");
    } else {
      EXPECT_TRUE(testing_runs::IsTheRefusal(c, shown.front())) << shown.front();
      // A refusal is a plain message; only faults during the run use the Critical error box.
      EXPECT_EQ(modals_.boxes.front().icon, QMessageBox::NoIcon) << "a message, not the error box";
    }
  }
}

TEST_F(WindowTest, ARunShowsItsProgressBelowGoWhileGoAndTheFileChoiceWait) {
  const std::string samples = Write("long.txt", SampleText(30000, 12));
  // A quiet period of 0 shows the progress at once; 30000 rows of 12 series at order 12 keep the
  // worker busy long enough to watch it.
  form_.QuietRunMilliseconds = 0;
  SetTexts("12", "12", "0", "128");
  Choose(samples);
  const size_t dialogsBefore = modals_.dialogs.size();
  modals_.boxes.clear();
  form_.GoButt->click();
  ASSERT_TRUE(form_.Running());
  EXPECT_FALSE(form_.GoButt->isEnabled());
  EXPECT_FALSE(form_.FileButt->isEnabled());

  // The event loop runs while the worker computes: the progress is shown,
  // and presses of Go or the file label start nothing.
  std::vector<int> values;
  std::set<std::string> steps;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (!form_.Running()) return true;
        if (!form_.RunProgress->isHidden()) {
          values.push_back(form_.RunProgress->value());
          steps.insert(form_.RunStepTxt->text().toStdString());
          form_.GoButt->click();
          QTest::mouseClick(form_.FileTxt, Qt::LeftButton);
        }
        return false;
      },
      120000));
  ASSERT_FALSE(values.empty()) << "no progress was seen";
  EXPECT_TRUE(steps.contains("covariance") || steps.contains("sweeps")) << testing::PrintToString(steps);
  // The progress value never goes back while a run lasts.
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_EQ(modals_.Texts(), Texts{"finished"});
  EXPECT_EQ(modals_.dialogs.size(), dialogsBefore);
  EXPECT_TRUE(form_.RunProgress->isHidden());
  EXPECT_TRUE(form_.RunStepTxt->isHidden());
  EXPECT_TRUE(form_.GoButt->isEnabled());
  EXPECT_TRUE(form_.FileButt->isEnabled());
  // The samples read by the worker end up in the window's Run once it is done.
  EXPECT_EQ(form_.Run.X.NR, 30000) << "the samples come back from the worker";

  // In the empty part of the form below Go, inside the window.
  const QRect go = form_.GoButt->geometry();
  for (const QWidget* shown : {static_cast<QWidget*>(form_.RunProgress), static_cast<QWidget*>(form_.RunStepTxt)}) {
    EXPECT_GT(shown->geometry().top(), go.bottom());
    // Inside the form's own 676 by 307 rectangle, so no part of the progress is cut off.
    EXPECT_TRUE(QRect(0, 0, 676, 307).contains(shown->geometry()));
  }
  EXPECT_EQ(go, QRect(10, 127, 75, 25));
}

TEST_F(WindowTest, AQuickRunShowsNoProgress) {
  Choose(Write("quick.txt", SampleText(200, 5)));
  // With the default quiet period, a 200-row run ends before any progress would appear.
  bool shown = false;
  form_.GoButt->click();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    shown = shown || !form_.RunProgress->isHidden();
    return !form_.Running();
  }));
  EXPECT_FALSE(shown);
}

// A run quicker than the quiet start ends before its progress would show;
// the "finished" box runs the event loop while the user reads it, and the
// progress must not appear then and stay.
TEST_F(WindowTest, AQuickRunShowsNoProgressWhileItsBoxIsRead) {
  // A 100 ms quiet period while the box is held open for 300 ms: a quiet-period timer left running
  // past the end of the run would fire during the box and show the progress.
  form_.QuietRunMilliseconds = 100;
  Choose(Write("quick.txt", SampleText(200, 5)));
  const auto record = Modals().messageBox;
  // A loop of its own, as a modal box runs one (QTest::qWait would also
  // carry out the deletions that such a loop defers).
  Modals().messageBox = [&record](QMessageBox& box) {
    QEventLoop reading;
    // The timer is parented to the loop and quits it after 300 ms, standing in for the user
    // reading the box.
    QTimer::singleShot(300, &reading, &QEventLoop::quit);
    reading.exec();
    return record(box);
  };
  form_.GoButt->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form_.Running(); }));
  // A short wait lets events still pending after the run be handled before the progress is
  // checked.
  QTest::qWait(50);
  EXPECT_EQ(modals_.Texts(), Texts{"finished"});
  EXPECT_TRUE(form_.RunProgress->isHidden());
  EXPECT_TRUE(form_.RunStepTxt->isHidden());
}

TEST_F(WindowTest, PressesArrivingDuringThePreparationStartNothing) {
  const std::string samples = Write("samples.txt", SampleText(100, 5));
  const std::string other = Write("other.txt", SampleText(100, 5));
  Choose(samples);
  // A second answer waits in the queue; had a queued file press opened the dialog, the chosen file
  // would become other.txt.
  modals_.choices.push_back(QString::fromStdString(other));
  const size_t dialogsBefore = modals_.dialogs.size();

  // Queued now, handled while the window shows the counted number.
  QPushButton* go = form_.GoButt;
  QPushButton* file = form_.FileButt;
  // These calls run only once the event loop turns, which happens while Go is preparing the run,
  // so they reach the window in the middle of that press.
  QMetaObject::invokeMethod(go, [go] { go->click(); }, Qt::QueuedConnection);
  QMetaObject::invokeMethod(file, [file] { file->click(); }, Qt::QueuedConnection);
  QMetaObject::invokeMethod(
      form_.FileTxt, [label = form_.FileTxt] { QTest::mouseClick(label, Qt::LeftButton); },
      Qt::QueuedConnection);
  bool queueHandled = false;
  // Queued last, so it runs only after all the presses before it have been handled.
  QMetaObject::invokeMethod(&form_, [&queueHandled] { queueHandled = true; }, Qt::QueuedConnection);

  EXPECT_EQ(PressGo(), Texts{"finished"});
  EXPECT_TRUE(queueHandled) << "the queued presses came in during the press of Go";
  EXPECT_EQ(modals_.dialogs.size(), dialogsBefore);
  // The chosen file is still samples.txt: none of the queued presses changed it.
  EXPECT_EQ(form_.Run.FN, samples);
  EXPECT_EQ(form_.FileTxt->text().toStdString(), samples);
}

TEST_F(WindowTest, AFailedSweepEndsTheRunAndTheWindowStays) {
  // The true flag gives the file whose series 2 is constant, as the expected message names.
  const std::string zeros = Write("zeros.txt", SampleText(100, 2, true));
  const std::string good = Write("good.txt", SampleText(100, 2));
  SetTexts("2", "1", "0", "8");
  Choose(zeros);
  // Two series, order 1 and 8 frequencies; the sweep failure is shown as a message, and no result
  // file is left.
  EXPECT_EQ(PressGo(), Texts{"Failed partial inverse sweep# 4\nseries 2 is constant"});
  for (const char* name : {"zeros-Noisevar-ARcoeff.txt", "zeros-iCoh.txt", "zeros-gPDC.txt"}) {
    EXPECT_FALSE(fs::exists(Path(name))) << name;
  }

  // The window stays usable: the next file runs and writes its results.
  Choose(good);
  EXPECT_EQ(PressGo(), Texts{"finished"});
  EXPECT_TRUE(fs::exists(Path("good-gPDC.txt")));
}

TEST_F(WindowTest, AFaultDuringTheRunShowsTheErrorBoxAndNoFinished) {
  const std::string samples = Write("blocked.txt", SampleText(100, 3));
  // A folder in place of the iCoh result makes writing fail during the run.
  fs::create_directory(Path("blocked-iCoh.txt"));
  bool viewed = false;
  form_.ShowResults = [&](const std::string&) { viewed = true; };
  SetTexts("3", "2", "0", "16");
  Choose(samples);
  PressGo();
  ASSERT_EQ(modals_.boxes.size(), 1u);
  const ShownBox& box = modals_.boxes.front();
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  // The error text ends with a period and is not the "finished" box.
  EXPECT_TRUE(box.text.endsWith('.')) << box.text.toStdString();
  EXPECT_NE(box.text.toStdString(), "finished.");
  EXPECT_FALSE(viewed);

  // OK went back to the idle window: the next press runs again.
  fs::remove(Path("blocked-iCoh.txt"));
  EXPECT_EQ(PressGo(), Texts{"finished"});
}

TEST_F(WindowTest, TheLabelAndTheButtonOpenTheSameDialog) {
  const std::string first = Write("first.txt", "");
  const std::string second = Write("second.txt", "");
  modals_.choices = {QString::fromStdString(first), QString::fromStdString(second)};
  form_.FileButt->click();
  QTest::mouseClick(form_.FileTxt, Qt::LeftButton);
  ASSERT_EQ(modals_.dialogs.size(), 2u);
  // The label and the button open one and the same dialog object, the one held by OpenDialog1.
  EXPECT_EQ(modals_.dialogs[0].dialog, modals_.dialogs[1].dialog);
  EXPECT_EQ(modals_.dialogs[0].dialog, &form_.OpenDialog1->Dialog());

  const QFileDialog& dialog = *modals_.dialogs[0].dialog;
  EXPECT_EQ(dialog.nameFilters(), (QStringList{"text (*.txt)", "recordings (*.edf *.bdf *.gdf *.vhdr *.set *.csv *.tsv)", "all (*)"}));
  EXPECT_EQ(modals_.dialogs[0].nameFilter, "text (*.txt)");
  EXPECT_EQ(dialog.windowTitle(), "Open existing file");
  EXPECT_EQ(dialog.viewMode(), QFileDialog::Detail);

  // The second opening starts in the folder of the first choice, naming it.
  EXPECT_EQ(fs::path(modals_.dialogs[1].directory.toStdString()), dir_);
  EXPECT_EQ(modals_.dialogs[1].selected, QStringList{QString::fromStdString(first)});
  EXPECT_EQ(form_.FileTxt->text().toStdString(), second);
  EXPECT_EQ(form_.Run.FN, second);
  // The label widens to show the whole path.
  EXPECT_GE(form_.FileTxt->width(), form_.FileTxt->sizeHint().width()) << "the label widens";
}

TEST_F(WindowTest, TheDialogSelectsTheNameItFillsInAndClosesItsCompletion) {
  const std::string first = Write("first.txt", "");
  const std::string second = Write("second.txt", "");
  Choose(first);

  QString selected;
  bool completionShown = false;
  // Shows the real dialog and drives its name edit, instead of answering it from the queue.
  Modals().fileDialog = [&](QFileDialog& dialog) {
    dialog.show();
    QLineEdit* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // Cancels the dialog when the name edit isn't found or the earlier name is not selected within
    // 2 s.
    if (edit == nullptr || !QTest::qWaitFor([edit] { return edit->hasSelectedText(); }, 2000)) return false;
    selected = edit->selectedText();
    // Typing replaces the name; the completion pops up, then Enter accepts.
    QTest::keyClicks(edit, "sec");
    QCompleter* completer = edit->completer();
    completionShown = QTest::qWaitFor(
        [completer] {
          // Asks for the completion again on each poll while its popup is not yet up.
          if (!completer->popup()->isVisible()) completer->complete();
          return completer->popup()->isVisible();
        },
        5000);
    edit->setText(QString::fromStdString(second));
    // Accept is queued by name, so the dialog closes from its own event loop.
    QMetaObject::invokeMethod(&dialog, "accept");
    return true;
  };
  form_.FileButt->click();
  EXPECT_EQ(selected, "first.txt");
  EXPECT_TRUE(completionShown);
  // The completion's popup must close with the dialog, or it would take the next click in the
  // window.
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the completion would take the next click";
  EXPECT_EQ(form_.Run.FN, second);
}

TEST_F(WindowTest, ACancelledDialogKeepsTheEarlierChoice) {
  const std::string chosen = Write("chosen.txt", "");
  Choose(chosen);
  // The label's dialog gets the cancel answer; the button opens a third dialog, and the earlier
  // choice must survive both.
  modals_.choices.push_back(std::nullopt);
  QTest::mouseClick(form_.FileTxt, Qt::LeftButton);
  form_.FileButt->click();
  EXPECT_EQ(modals_.dialogs.size(), 3u);
  EXPECT_EQ(form_.FileTxt->text().toStdString(), chosen);
  EXPECT_EQ(form_.Run.FN, chosen);
}

TEST_F(WindowTest, ARecordingFillsTheSeriesWithItsChannelsAndRuns) {
  // A header of channel names and CRLF line ends; the spaces become commas, so the file reads as
  // CSV with 3 channels.
  std::string table = "Fz,Cz,Pz\r\n" + SampleText(200, 3);
  std::replace(table.begin(), table.end(), ' ', ',');
  Choose(Write("rec.csv", table));
  EXPECT_EQ(form_.Ptxt->text(), "3");
  EXPECT_EQ(PressGo(), Texts{"finished"});
  EXPECT_EQ(form_.NTtxt->text(), "200");
  EXPECT_EQ(form_.Run.X.NC, 3);
  form_.Ptxt->setText("4");
  // A series count that differs from the recording's channels is refused, naming both numbers.
  EXPECT_EQ(PressGo(), Texts{"the number of time series (4) differs from the 3 channels chosen from the recording"});
}

}  // namespace
}  // namespace arflow
