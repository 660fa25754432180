#include "app/main_window.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "analysis/exact/analysis_run.h"
#include "app/labeled_edit.h"
#include "app/open_dialog.h"
#include "app/platform.h"
#include "app/recording_options.h"
#include "app/run_options.h"
#include "app/window_run.h"
#include "prepare/epochs.h"
#include "prepare/input_format.h"
#include "prepare/input_preparation.h"
#include "toolkit/pinned_messages.h"

namespace arflow {

TForm1* Form1 = nullptr;

namespace {

constexpr int kClientWidth = 676;
constexpr int kClientHeight = 307;
constexpr int kFontPixels = 11;

QFont WindowFont() {
  QFont font;
  if (QFontDatabase::families().contains(QStringLiteral("Tahoma"))) {
    font.setFamily(QStringLiteral("Tahoma"));
  } else {
    font.setStyleHint(QFont::SansSerif);
    font.setFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
  }
  font.setPixelSize(kFontPixels);
  return font;
}

// Neither Enter nor Esc presses a button of this window.
QPushButton* Button(QWidget* parent, const QString& text, const QRect& place) {
  auto* button = new QPushButton(text, parent);
  button->setAutoDefault(false);
  button->setDefault(false);
  button->setGeometry(place);
  return button;
}

// A label that sizes itself to its text.
QLabel* Label(QWidget* parent, const QString& text, QPoint place) {
  auto* label = new QLabel(text, parent);
  label->move(place);
  label->adjustSize();
  return label;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("isolated effective coherence"));
  setWindowIcon(QIcon(QStringLiteral(":/arflow/arflow.png")));
  setFont(WindowFont());
  setBackgroundRole(QPalette::Button);
  setForegroundRole(QPalette::WindowText);
  setAutoFillBackground(true);
  resize(kClientWidth, kClientHeight);

  FileButt = Button(this, QStringLiteral("Select file"), {10, 15, 75, 25});
  FileTxt = Label(this, QStringLiteral("file?"), {91, 20});
  OpenDialog1 = new TOpenDialog(this);
  Ptxt = new TLabeledEdit(this, QStringLiteral("Number of time series"), QStringLiteral("5"),
                          {10, 70, 121, 21});
  Qtxt = new TLabeledEdit(this, QStringLiteral("AR order"), QStringLiteral("3"), {160, 70, 121, 21});
  NTtxt = new TLabeledEdit(this, QStringLiteral("Number of time samples"), QStringLiteral("0"),
                           {310, 70, 121, 21});
  Label1 = Label(this, QStringLiteral("(=0 for automatic)"), {310, 97});
  NFreqTxt = new TLabeledEdit(this, QStringLiteral("Number of discrete freqs"),
                              QStringLiteral("128"), {460, 70, 121, 21});
  Label2 = Label(this, QStringLiteral("(for output results, power of 2)"), {460, 97});
  GoButt = Button(this, QStringLiteral("Go"), {10, 127, 75, 25});
  Label3 = Label(this, QStringLiteral("(from zero to Nyquist)"), {460, 116});

  // Below "Go", from its left edge to the right edge of the last field.
  RunProgress = new QProgressBar(this);
  RunProgress->setGeometry(10, 170, 571, 21);
  RunProgress->setRange(0, 1000);
  RunProgress->setFormat(QStringLiteral("%p%"));
  RunProgress->hide();
  RunStepTxt = new QLabel(this);
  RunStepTxt->setGeometry(10, 197, 571, 13);
  RunStepTxt->hide();

  Options = new RecordingOptions(this);
  Options->move(10, 222);
  connect(Options, &RecordingOptions::resized, this,
          [this] { resize(width(), std::max(kClientHeight, Options->geometry().bottom() + 11)); });
  // The automatic order takes the place of the field's.
  connect(Options, &RecordingOptions::autoOrderChanged, Qtxt, [this](bool on) { Qtxt->setEnabled(!on); });
  // The channels ticked are the series, as a recording's channels are when it is chosen.
  connect(Options, &RecordingOptions::channelCountChanged, Ptxt,
          [this](int count) { Ptxt->setText(QString::number(count)); });

  setTabOrder(FileButt, Ptxt);
  setTabOrder(Ptxt, Qtxt);
  setTabOrder(Qtxt, NTtxt);
  setTabOrder(NTtxt, NFreqTxt);
  setTabOrder(NFreqTxt, GoButt);

  connect(FileButt, &QPushButton::clicked, this, [this] { RunHandlerOnce(&TForm1::FileButtClick); });
  connect(GoButt, &QPushButton::clicked, this, [this] { RunHandlerOnce(&TForm1::GoButtClick); });
  FileTxt->installEventFilter(this);
  connect(NTtxt, &QLineEdit::textEdited, this, [this] { countFilledIn_ = false; });

  // Centred on the screen when first shown.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  AtHandlerBoundary([this] { FormCreate(); });
}

// A run still going when the window closes is waited for, so that it never
// works on a window that is gone.
TForm1::~TForm1() { delete run_; }

void TForm1::FormCreate() { Run.FN.clear(); }

bool TForm1::Init1() {
  const RunOptions options = Options->Options();
  // With the automatic order the field is not read: the fields are checked
  // with the least order, and the order table holds the chosen one to what
  // the samples allow.
  const FieldTexts texts{Ptxt->text().toStdString(), options.auto_order ? "1" : Qtxt->text().toStdString(),
                         NTtxt->text().toStdString(), NFreqTxt->text().toStdString()};
  const PreparationHooks hooks{
      .ShowMessage = ShowMessage,
      .ShowSampleCount = [this](const std::string& count) {
        NTtxt->setText(QString::fromStdString(count));
        countFilledIn_ = true;
      },
      .ProcessMessages = ProcessMessages,
      .Warn = ShowMessage,
      .LoadSamples = {},
      .Note = {},
  };
  return PrepareInput(texts, InputRequestOf(options), Run, hooks, RunSource);
}

void TForm1::FileButtClick() {
  if (!OpenDialog1->Execute()) return;
  const QString path = OpenDialog1->FileName();
  FileTxt->setText(path);
  FileTxt->adjustSize();
  Run.FN = QFile::encodeName(path).toStdString();
  Options->SetFile(Run.FN);
  // The count belonged to the file before; one the user typed stays.
  if (countFilledIn_) {
    NTtxt->setText(QStringLiteral("0"));
    countFilledIn_ = false;
  }
  // A recording shows what will run: its channel count. One that can't be
  // read keeps the field; "Go" then says why.
  try {
    if (const InputFormat format = ChooseInputFormat(Run.FN, ""); format != InputFormat::kText) {
      Ptxt->setText(QString::number(ChannelCountOf(Run.FN, format)));
    }
  } catch (const std::exception&) {
  }
}

void TForm1::GoButtClick() {
  const RunOptions options = Options->Options();
  if (!Init1()) return;
  if (!options.output_folder.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.output_folder, error);
    if (error) {
      ShowMessage("can't create the output folder \"" + options.output_folder + "\": " + error.message());
      return;
    }
  }
  AnalysisRequest request;
  try {
    request = WindowAnalysis(Run, RunSource, options);
  } catch (const std::invalid_argument& refusal) {
    // Events whose trials all leave the recording, and the like.
    ShowMessage(refusal.what());
    return;
  }
  if (const std::string note = LeftOutTrialsNote(request.trials); !note.empty()) ShowMessage(note);
  resultBase_ = request.outputs.base;
  autoOrder_ = options.auto_order.has_value();
  run_ = new WindowRun(std::move(request));
  connect(run_, &WindowRun::progressed, this, &TForm1::ShowProgress);
  connect(run_, &WindowRun::stepBegun, this,
          [this](int step) { RunStepTxt->setText(RunStepName(static_cast<RunStep>(step))); });
  connect(run_, &WindowRun::ended, this, [this] { AtHandlerBoundary([this] { RunEnded(); }); });
  GoButt->setEnabled(false);
  FileButt->setEnabled(false);
  RunProgress->setValue(0);
  RunStepTxt->clear();
  // The run's object outlives its end while the "finished" box is open (a
  // modal box's loop defers its deletion), and so would this timer: a run
  // that has ended shows no progress.
  QTimer::singleShot(QuietRunMilliseconds, run_, [this] {
    if (!Running()) return;
    RunProgress->show();
    RunStepTxt->show();
  });
  run_->Start();
}

void TForm1::ShowProgress(int thousandths) { RunProgress->setValue(thousandths); }

void TForm1::RunEnded() {
  // The run is over whatever the boxes below do, the error box included. Its
  // object goes once its signal has been handled; what the boxes need is
  // taken from it first.
  WindowRun* run = run_;
  run_ = nullptr;
  Run.X = std::move(run->Samples());
  const RunOutcome outcome = run->Outcome();
  if (autoOrder_ && outcome.kind == RunOutcome::Kind::kFinished) {
    Run.Q = run->Order();
    Options->ShowChosenOrder(Run.Q);
  }
  run->deleteLater();
  RunProgress->hide();
  RunStepTxt->hide();
  GoButt->setEnabled(true);
  FileButt->setEnabled(true);

  switch (outcome.kind) {
    case RunOutcome::Kind::kFinished:
      ShowMessage(std::string(pinned::kFinished));
      if (ShowResults) ShowResults(resultBase_);
      break;
    case RunOutcome::Kind::kRefused:
      // Nothing the samples can't support was written.
      ShowMessage(outcome.message);
      break;
    case RunOutcome::Kind::kFault:
      ShowErrorBox(outcome.message);
      break;
  }
}

void TForm1::RunHandlerOnce(void (TForm1::*handler)()) {
  if (busy_ || Running()) return;
  busy_ = true;
  AtHandlerBoundary([this, handler] { (this->*handler)(); });
  busy_ = false;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FileTxt && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && FileTxt->rect().contains(mouse->position().toPoint())) {
      RunHandlerOnce(&TForm1::FileButtClick);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace arflow
