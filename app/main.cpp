#include <QApplication>
#include <QIcon>

#include "app/main_window.h"
#include "app/results_viewer.h"
#include "toolkit/floating_point_faults.h"

int main(int argc, char** argv) {
  arflow::SetFloatingPointEnvironment();

  QApplication application(argc, argv);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/arflow/arflow.png")));

  arflow::TForm1 window;
  arflow::Form1 = &window;
  arflow::OpenResultsAfterRuns(window);
  window.show();
  return QApplication::exec();
}
