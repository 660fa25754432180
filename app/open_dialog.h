#pragma once

#include <QObject>
#include <QString>

class QFileDialog;
class QLineEdit;
class QWidget;

namespace arflow {

// The window's file-open dialog. One object lives as long as the window: it
// keeps the last accepted path, and each opening starts in that file's folder
// with that file named, the name selected so that typing replaces it. The
// filter entries are "text" (*.txt), selected at each opening, and "all"
// (every file). When the dialog closes its name completion closes too, so
// that the popup never takes the window's next click. The parent window owns
// it.
class TOpenDialog : public QObject {
 public:
  explicit TOpenDialog(QWidget* parent);

  // Shows the dialog modally; true when the user accepted a file, whose full
  // path FileName() then gives. A cancelled dialog changes nothing.
  bool Execute();
  QString FileName() const { return fileName_; }

  QFileDialog& Dialog() const { return *dialog_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The dialog's own edit of the file name; none in a native dialog.
  QLineEdit* NameEdit() const;

  QFileDialog* dialog_;
  QString fileName_;
};

}  // namespace arflow
