// Saves a picture of the window: arflow_screenshot FILE.png shows it as it
// first appears; arflow_screenshot FILE.png SAMPLES SERIES ORDER shows it
// during a run on SAMPLES, once its progress has passed a third;
// arflow_screenshot FILE.png --options RECORDING [TIME_COLUMN] shows it with
// its "Recording options" open on RECORDING's channels.
// Run it on the offscreen platform to make the picture without a display.

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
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
#include "app/recording_options.h"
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

// Chooses the recording as the dialog would, opens the options and waits
// for its channels, read with the time column when one is given.
bool OpenOptions(arflow::TForm1& window, const char* recording, const char* time_column) {
  const auto read = [&window] {
    QElapsedTimer waited;
    waited.start();
    while (window.Options->Reading() && waited.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    return !window.Options->Reading();
  };
  arflow::Modals().fileDialog = [recording](QFileDialog& dialog) {
    dialog.selectFile(QFileInfo(QString::fromLocal8Bit(recording)).absoluteFilePath());
    return true;
  };
  window.FileButt->click();
  window.Options->SetOpen(true);
  if (!read()) return false;
  if (time_column != nullptr) {
    window.Options->TimeColumn->setCurrentText(QString::fromLocal8Bit(time_column));
    emit window.Options->TimeColumn->activated(window.Options->TimeColumn->currentIndex());
    if (!read()) return false;
  }
  QApplication::processEvents();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  arflow::SetFloatingPointEnvironment();
  QApplication application(argc, argv);
  const bool options = argc >= 4 && argc <= 5 && QByteArray(argv[2]) == "--options";
  if (argc != 2 && argc != 5 && !options) {
    std::fprintf(stderr, "usage: %s FILE.png [SAMPLES SERIES ORDER | --options RECORDING [TIME_COLUMN]]\n", argv[0]);
    return 2;
  }
  // Whatever box a run would show is answered at once.
  arflow::Modals().messageBox = [](QMessageBox&) { return int{QMessageBox::Ok}; };

  arflow::TForm1 window;
  window.show();
  QApplication::processEvents();
  if (options) {
    if (!OpenOptions(window, argv[3], argc == 5 ? argv[4] : nullptr)) {
      std::fprintf(stderr, "%s: the channels of %s were not read\n", argv[0], argv[3]);
      return 1;
    }
  } else if (argc == 5 && !RunUntilAThird(window, argv[2], argv[3], argv[4])) {
    std::fprintf(stderr, "%s: the run on %s showed no progress\n", argv[0], argv[2]);
    return 1;
  }
  const bool saved = window.grab().save(QString::fromLocal8Bit(argv[1]));
  if (!saved) std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
  // A run still going is waited for when the window closes.
  return saved ? 0 : 1;
}
