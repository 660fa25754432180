#pragma once

// The dialogs through which the results window asks and tells the user. The
// program that shows the window supplies them (the main window runs them
// through its own modal seam), and tests answer them.

#include <QString>

#include <functional>

class QWidget;

namespace arflow {

struct ViewerDialogs {
  // A file of the set of results to open (a table, the model file, the
  // record); empty when the user cancels.
  std::function<QString(QWidget* parent)> chooseTable;
  // Where to save an export; empty when the user cancels.
  std::function<QString(QWidget* parent, const QString& title, const QString& filter, const QString& suggested)>
      chooseSavePath;
  std::function<void(QWidget* parent, const QString& text)> showMessage;
};

}  // namespace arflow
