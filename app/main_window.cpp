#include "app/main_window.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <exception>

#include "analysis/analysis_run.h"
#include "analysis/mvar_fit.h"
#include "app/input_format.h"
#include "app/input_preparation.h"
#include "app/labeled_edit.h"
#include "app/open_dialog.h"
#include "app/platform.h"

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

  setTabOrder(FileButt, Ptxt);
  setTabOrder(Ptxt, Qtxt);
  setTabOrder(Qtxt, NTtxt);
  setTabOrder(NTtxt, NFreqTxt);
  setTabOrder(NFreqTxt, GoButt);

  connect(FileButt, &QPushButton::clicked, this, [this] { RunHandlerOnce(&TForm1::FileButtClick); });
  connect(GoButt, &QPushButton::clicked, this, [this] { RunHandlerOnce(&TForm1::GoButtClick); });
  FileTxt->installEventFilter(this);

  // Centred on the screen when first shown.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  AtHandlerBoundary([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() { Run.FN.clear(); }

bool TForm1::Init1() {
  const FieldTexts texts{Ptxt->text().toStdString(), Qtxt->text().toStdString(),
                         NTtxt->text().toStdString(), NFreqTxt->text().toStdString()};
  const PreparationHooks hooks{
      .ShowMessage = ShowMessage,
      .ShowSampleCount = [this](const std::string& count) {
        NTtxt->setText(QString::fromStdString(count));
      },
      .ProcessMessages = ProcessMessages,
  };
  SampleSource source;
  return PrepareInput(texts, InputRequest{}, Run, hooks, source);
}

void TForm1::FileButtClick() {
  if (!OpenDialog1->Execute()) return;
  const QString path = OpenDialog1->FileName();
  FileTxt->setText(path);
  FileTxt->adjustSize();
  Run.FN = QFile::encodeName(path).toStdString();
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
  if (!Init1()) return;
  try {
    iCoh_Do1(Run.FN, Run.X, Run.Q, Run.NFreq);
  } catch (const SweepFailure& failure) {
    // A singular covariance ends this run only; nothing of it was written.
    ShowMessage(failure.what());
    return;
  }
  ShowMessage("finished");
  if (ShowResults) ShowResults(Run.FN);
}

void TForm1::RunHandlerOnce(void (TForm1::*handler)()) {
  if (busy_) return;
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
