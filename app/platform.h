#pragma once

// What the window needs of the platform, written over Qt: the application
// title, the message box, the handling of pending events, the standard error
// box for a fault that escapes an event handler, and the forced end. The test
// that a path is a file is shared with the command line (app/file_exists.h).

#include <functional>
#include <string>

class QFileDialog;
class QMessageBox;
class QString;

namespace arflow {

// The executable's file name without folder and extension.
QString ApplicationTitle();

// Shows text in a modal box titled with the application title, with no icon
// and one OK button, and returns when the box is closed. A lone carriage
// return in text breaks the line.
void ShowMessage(const std::string& text);

// Handles every event already waiting, and those that arrive meanwhile,
// until the queue is empty, without waiting for new ones.
void ProcessMessages();

// Runs one event handler so that no fault leaves it into Qt's event loop: a
// fault that escapes is shown in the standard error box.
void AtHandlerBoundary(const std::function<void()>& handler) noexcept;

// The standard error box: the message with a full stop added where it has
// none, an error icon, and the choice to go on (OK, the default) or end the
// program (Cancel). Returns only when the user goes on; Cancel, Esc, closing
// the box or a fault while it is shown end the program.
void ShowErrorBox(const std::string& message);

// Ends the program at once with exit code 0: no further step of the handler,
// no closing event, no destructor.
[[noreturn]] void ForcedEnd();

// Where the modal boxes and the file dialog are run. Tests replace these so
// that nothing waits for a user.
struct ModalRunners {
  // Runs the box and returns the QMessageBox::StandardButton that closed it.
  std::function<int(QMessageBox&)> messageBox;
  // Runs the dialog; true when the user accepts a file.
  std::function<bool(QFileDialog&)> fileDialog;
};
ModalRunners& Modals();

}  // namespace arflow
