#pragma once

// Replaces the runners of the message boxes and the file dialog for one
// test: every box is recorded and answered at once, and the file dialog
// takes the answers queued for it, so that nothing waits for a user.

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/platform.h"

namespace arflow {

struct ShownBox {
  QString title, text, informativeText;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton defaultButton, escapeButton;
};

struct ShownDialog {
  QFileDialog* dialog;
  QString directory;
  QStringList selected;
  QString nameFilter;
};

class ModalRecorder {
 public:
  ModalRecorder() : saved_(Modals()) {
    Modals().messageBox = [this](QMessageBox& box) {
      const auto standard = [&box](QAbstractButton* button) {
        return button ? box.standardButton(button) : QMessageBox::NoButton;
      };
      boxes.push_back({box.windowTitle(), box.text(), box.informativeText(), box.icon(),
                       box.standardButtons(), standard(box.defaultButton()),
                       standard(box.escapeButton())});
      return int{reply};
    };
    Modals().fileDialog = [this](QFileDialog& dialog) {
      dialogs.push_back({&dialog, dialog.directory().absolutePath(), dialog.selectedFiles(),
                         dialog.selectedNameFilter()});
      if (choices.empty() || !choices.front()) {
        if (!choices.empty()) choices.pop_front();
        return false;
      }
      dialog.selectFile(*choices.front());
      choices.pop_front();
      return true;
    };
  }
  ~ModalRecorder() { Modals() = saved_; }
  ModalRecorder(const ModalRecorder&) = delete;
  ModalRecorder& operator=(const ModalRecorder&) = delete;

  // The texts of the boxes shown so far.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const ShownBox& box : boxes) texts.push_back(box.text.toStdString());
    return texts;
  }

  // The button that answers every box.
  QMessageBox::StandardButton reply = QMessageBox::Ok;
  // What the next openings of the file dialog do: accept that path, or
  // (nothing) cancel. With none queued the dialog is cancelled.
  std::deque<std::optional<QString>> choices;

  std::vector<ShownBox> boxes;
  std::vector<ShownDialog> dialogs;

 private:
  ModalRunners saved_;
};

}  // namespace arflow
