#pragma once

// The main window: the file choice, the four run parameters and "Go".

#include <QWidget>

#include <functional>
#include <string>

#include "app/run_preparation.h"

class QLabel;
class QPushButton;

namespace arflow {

class TLabeledEdit;
class TOpenDialog;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The controls, in their tab order where they take focus. Every control
  // stays at its top-left corner when the window is resized.
  QPushButton* FileButt;
  QLabel* FileTxt;
  TOpenDialog* OpenDialog1;
  TLabeledEdit* Ptxt;
  TLabeledEdit* Qtxt;
  TLabeledEdit* NTtxt;
  QLabel* Label1;
  TLabeledEdit* NFreqTxt;
  QLabel* Label2;
  QPushButton* GoButt;
  QLabel* Label3;

  // The values of the last run: P, Q, NT, NFreq, FN and the samples X.
  RunFields Run;

  // Called after the user has closed the "finished" box, with the path of
  // the sample file whose results were written. Empty: nothing happens.
  std::function<void(const std::string& sampleFile)> ShowResults;

  // Parses and checks the four fields, counts the samples when asked and
  // loads them; true when the analysis may run.
  bool Init1();

  void FormCreate();
  void FileButtClick();
  void GoButtClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Runs a click handler unless one is under way: a press that arrives while
  // pending events are handled in the middle of a preparation starts nothing.
  void RunHandlerOnce(void (TForm1::*handler)());

  bool busy_ = false;
};

// The program's one window.
extern TForm1* Form1;

}  // namespace arflow
