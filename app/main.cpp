#include <QApplication>
#include <QGuiApplication>
#include <QIcon>

#include <iostream>
#include <string_view>

#include "app/main_window.h"
#include "app/results_viewer.h"
#include "toolkit/allocator_steps.h"
#include "toolkit/floating_point_faults.h"

#ifndef ARFLOW_VERSION
#define ARFLOW_VERSION "unknown"
#endif

namespace {

constexpr std::string_view kUsage =
    "Usage: arflow [--help | --version]\n"
    "\n"
    "The window of arflow: choose a sample file, give the number of series, the\n"
    "AR order, the number of samples (0 counts them) and of frequencies, and Go\n"
    "writes the noise covariance and AR matrices and the iCoh and gPDC tables\n"
    "beside the file, then shows them in the results viewer. It needs a display;\n"
    "arflow-cli runs the same analysis without one (arflow-cli --help).\n";

}  // namespace

int main(int argc, char** argv) {
  arflow::SetFloatingPointEnvironment();
  arflow::SetAllocatorSteps();

  // Answered before any Qt object exists, so that they work without a display.
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::cout << kUsage;
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::cout << "arflow " ARFLOW_VERSION "\n";
    return 0;
  }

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
