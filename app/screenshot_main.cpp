// Saves a picture of the window as it first appears: arflow_screenshot FILE.png
// Run it on the offscreen platform to make the picture without a display.

#include <QApplication>
#include <QPixmap>

#include <cstdio>

#include "app/main_window.h"
#include "toolkit/floating_point_faults.h"

int main(int argc, char** argv) {
  arflow::SetFloatingPointEnvironment();
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.png\n", argv[0]);
    return 2;
  }

  arflow::TForm1 window;
  window.show();
  QApplication::processEvents();
  if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
