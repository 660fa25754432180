/*
 * Gives the window its platform services over Qt: the application title, plain message boxes,
 * event pumping, and the standard error box with the forced end behind it. Every modal box and
 * file dialog runs through the replaceable runners returned by Modals(), so tests can answer them
 * without a user.
 */
#include "app/platform.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

namespace arflow {
namespace {

// Turns each lone carriage return into a line feed and leaves a CR LF pair as it is: "a\rb"
// becomes "a\nb", while "a\r\nb" is unchanged.
QString ShownText(const std::string& text) {
  QString shown = QString::fromStdString(text);
  for (qsizetype i = 0; i < shown.size(); ++i) {
    if (shown[i] == u'\r' && (i + 1 == shown.size() || shown[i + 1] != u'\n')) shown[i] = u'\n';
  }
  return shown;
}

}  // namespace

QString ApplicationTitle() {
  return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void ShowMessage(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), ShownText(text), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  Modals().messageBox(box);
}

void ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void AtHandlerBoundary(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (const std::bad_alloc&) {
    ShowErrorBox("Out of memory");
  } catch (const std::exception& fault) {
    ShowErrorBox(fault.what());
  } catch (...) {
    ShowErrorBox("Unknown fault");
  }
}

void ShowErrorBox(const std::string& message) {
  try {
    QString text = QString::fromStdString(message);
    if (!text.endsWith(u'.')) text += u'.';
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), text,
                    QMessageBox::Ok | QMessageBox::Cancel);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(
        QStringLiteral("Press OK to ignore the error and go on, or Cancel to end the program."));
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    // Any other button, or a throw while the box is built or shown, falls through to ForcedEnd.
    if (Modals().messageBox(box) == QMessageBox::Ok) return;
  } catch (...) {
  }
  ForcedEnd();
}

void ForcedEnd() {
  // Flushes every C stream, because _Exit skips atexit handlers and destructors and would
  // otherwise drop buffered output.
  std::fflush(nullptr);
  std::_Exit(0);
}

// Built on the first call and shared afterwards; tests overwrite its members.
ModalRunners& Modals() {
  static ModalRunners runners{
      .messageBox = [](QMessageBox& box) { return box.exec(); },
      .fileDialog = [](QFileDialog& dialog) { return dialog.exec() == QDialog::Accepted; },
  };
  return runners;
}

}  // namespace arflow
