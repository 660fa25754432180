/*
 * Builds the dialogs the results window uses in an ordinary run from Qt's file dialogs and an
 * information box. No lambda captures anything, so the set copies freely.
 */
#include "app/viewer/viewer_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace arflow {

ViewerDialogs ViewerDialogs::Standard() {
  ViewerDialogs dialogs;
  dialogs.chooseTable = [](QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Open results"), QString(),
                                        QStringLiteral("Connectivity tables (*-iCoh.txt *-gPDC.txt)"));
  };
  dialogs.chooseSavePath = [](QWidget* parent, const QString& title, const QString& filter, const QString& suggested) {
    return QFileDialog::getSaveFileName(parent, title, suggested, filter);
  };
  dialogs.showMessage = [](QWidget* parent, const QString& text) {
    // The box is titled with the application's display name.
    QMessageBox::information(parent, QApplication::applicationDisplayName(), text);
  };
  return dialogs;
}

}  // namespace arflow
