// Saves a picture of the window: arflow_screenshot FILE.png shows it as it
// first appears; arflow_screenshot FILE.png SAMPLES SERIES ORDER shows it
// during a run on SAMPLES, once its progress has passed a third.
// Run it on the offscreen platform to make the picture without a display.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>

#include <cstdio>

#include "app/labeled_edit.h"
#include "app/main_window.h"
#include "app/platform.h"
#include "toolkit/floating_point_faults.h"

namespace {

// Chooses the file as the dialog would, sets the two fields and presses Go;
// true once the run shows its progress past a third.
bool RunUntilAThird(arflow::TForm1& window, const char* samples, const char* series, const char* order) {
  const QString path = QString::fromLocal8Bit(samples);
  window.FileTxt->setText(path);
  window.FileTxt->adjustSize();
  window.Run.FN = QFile::encodeName(path).toStdString();
  window.Ptxt->setText(QString::fromLocal8Bit(series));
  window.Qtxt->setText(QString::fromLocal8Bit(order));
  window.GoButt->click();
  QElapsedTimer waited;
  waited.start();
  while (window.Running() && waited.elapsed() < 600000) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!window.RunProgress->isHidden() && window.RunProgress->value() > 333) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  arflow::SetFloatingPointEnvironment();
  QApplication application(argc, argv);
  if (argc != 2 && argc != 5) {
    std::fprintf(stderr, "usage: %s FILE.png [SAMPLES SERIES ORDER]\n", argv[0]);
    return 2;
  }
  // Whatever box a run would show is answered at once.
  arflow::Modals().messageBox = [](QMessageBox&) { return int{QMessageBox::Ok}; };

  arflow::TForm1 window;
  window.show();
  QApplication::processEvents();
  if (argc == 5 && !RunUntilAThird(window, argv[2], argv[3], argv[4])) {
    std::fprintf(stderr, "%s: the run on %s showed no progress\n", argv[0], argv[2]);
    return 1;
  }
  const bool saved = window.grab().save(QString::fromLocal8Bit(argv[1]));
  if (!saved) std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
  // A run still going is waited for when the window closes.
  return saved ? 0 : 1;
}
