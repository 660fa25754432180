#include "app/open_dialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

#include "app/platform.h"

namespace arflow {
namespace {

const QString kTextFilter = QStringLiteral("text (*.txt)");
const QString kRecordingFilter = QStringLiteral("recordings (*.edf *.bdf *.gdf *.vhdr *.set *.csv *.tsv)");
// "*" rather than "*.*": on this platform a name need not hold a dot.
const QString kAllFilter = QStringLiteral("all (*)");

}  // namespace

TOpenDialog::TOpenDialog(QWidget* parent) : QObject(parent), dialog_(new QFileDialog(parent)) {
  dialog_->setWindowTitle(QStringLiteral("Open existing file"));
  dialog_->setAcceptMode(QFileDialog::AcceptOpen);
  // A single name, which need not exist: the preparation says when it does not.
  dialog_->setFileMode(QFileDialog::AnyFile);
  dialog_->setViewMode(QFileDialog::Detail);
  dialog_->setSizeGripEnabled(true);
  dialog_->setNameFilters({kTextFilter, kRecordingFilter, kAllFilter});
  dialog_->installEventFilter(this);
  connect(dialog_, &QDialog::finished, this, [this] {
    QLineEdit* edit = NameEdit();
    if (edit != nullptr && edit->completer() != nullptr) edit->completer()->popup()->hide();
  });
}

QLineEdit* TOpenDialog::NameEdit() const { return dialog_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

bool TOpenDialog::eventFilter(QObject* watched, QEvent* event) {
  // The dialog fills in the name as it is shown; the selection must come after.
  if (watched == dialog_ && event->type() == QEvent::Show) {
    QTimer::singleShot(0, dialog_, [this] {
      if (QLineEdit* edit = NameEdit()) edit->selectAll();
    });
  }
  return QObject::eventFilter(watched, event);
}

bool TOpenDialog::Execute() {
  dialog_->selectNameFilter(kTextFilter);
  if (!fileName_.isEmpty()) {
    dialog_->setDirectory(QFileInfo(fileName_).absolutePath());
    dialog_->selectFile(fileName_);
  }
  if (!Modals().fileDialog(*dialog_)) return false;
  const QStringList chosen = dialog_->selectedFiles();
  if (chosen.isEmpty()) return false;
  fileName_ = chosen.first();
  return true;
}

}  // namespace arflow
