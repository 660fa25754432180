#pragma once

// The main window: the file choice, the four run parameters and "Go".

#include <QWidget>

#include <functional>
#include <string>

#include "prepare/run_preparation.h"
#include "toolkit/recording.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace arflow {

class RecordingOptions;
class TLabeledEdit;
class TOpenDialog;
class WindowRun;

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

  // The progress of a run that lasts more than half a second, in the empty
  // part of the form below "Go": the share done and the step under way.
  // Hidden between runs.
  QProgressBar* RunProgress;
  QLabel* RunStepTxt;
  // A run quicker than this shows no progress: it would only flicker.
  int QuietRunMilliseconds = 500;

  // Below the progress, closed at start (app/recording_options.h); the
  // window grows to hold it when it opens.
  RecordingOptions* Options;

  // The values of the last run: P, Q, NT, NFreq, FN and the samples X, and
  // where its samples came from: a recording's channels, units and rate.
  RunFields Run;
  SampleSource RunSource;

  // Called after the user has closed the "finished" box, with the path the
  // run's result names were made from: the sample file, or its name in the
  // output folder. Empty: nothing happens.
  std::function<void(const std::string& sampleFile)> ShowResults;

  // Parses and checks the four fields, counts the samples when asked and
  // loads them; true when the analysis may run.
  bool Init1();

  void FormCreate();
  void FileButtClick();
  // Prepares the run and starts the analysis on a worker thread; "finished",
  // a refusal or the error box follow when it ends. Until then Go and the
  // file choice do nothing.
  void GoButtClick();

  // True from the start of an analysis until its end has been shown.
  bool Running() const { return run_ != nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Runs a click handler unless one is under way: a press that arrives while
  // pending events are handled in the middle of a preparation starts nothing.
  void RunHandlerOnce(void (TForm1::*handler)());
  void ShowProgress(int thousandths);
  void RunEnded();

  bool busy_ = false;
  WindowRun* run_ = nullptr;
  // The path the running analysis names its results from, and whether it
  // chooses its order.
  std::string resultBase_;
  bool autoOrder_ = false;
  // The sample count in NTtxt is the window's own automatic count, not typed:
  // a new file sets it back to 0.
  bool countFilledIn_ = false;
};

// The program's one window.
extern TForm1* Form1;

}  // namespace arflow
