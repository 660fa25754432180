#include <QApplication>
#include <QGuiApplication>
#include <QIcon>

#include <string_view>

#include "app/main_window.h"
#include "app/results_viewer.h"
#include "toolkit/floating_point_faults.h"

int main(int argc, char** argv) {
  arflow::SetFloatingPointEnvironment();

  // run.sh asks this before it starts the window: Qt ends a program that
  // can't reach its display with an abort, which the script keeps quiet.
  if (argc == 2 && std::string_view(argv[1]) == "--check-display") {
    const QGuiApplication probe(argc, argv);
    return 0;
  }

  QApplication application(argc, argv);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/arflow/arflow.png")));

  arflow::TForm1 window;
  arflow::Form1 = &window;
  arflow::OpenResultsAfterRuns(window);
  window.show();
  return QApplication::exec();
}
