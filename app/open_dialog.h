#pragma once

#include <QObject>
#include <QString>

class QFileDialog;
class QWidget;

namespace arflow {

// The window's file-open dialog. One object lives as long as the window: it
// keeps the last accepted path, and each opening starts in that file's folder
// with that file named. The filter entries are "text" (*.txt), selected at
// each opening, "recordings" (the formats of ChooseInputFormat) and "all"
// (every file). The parent window owns it.
class TOpenDialog : public QObject {
 public:
  explicit TOpenDialog(QWidget* parent);

  // Shows the dialog modally; true when the user accepted a file, whose full
  // path FileName() then gives. A cancelled dialog changes nothing.
  bool Execute();
  QString FileName() const { return fileName_; }

  QFileDialog& Dialog() const { return *dialog_; }

 private:
  QFileDialog* dialog_;
  QString fileName_;
};

}  // namespace arflow
