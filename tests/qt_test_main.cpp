#include <gtest/gtest.h>

#include <QApplication>

#include "toolkit/floating_point_faults.h"

// One QApplication for the whole process, on the offscreen platform unless
// the environment names another, in the floating-point environment that the
// programs set at start-up.
int main(int argc, char** argv) {
  arflow::SetFloatingPointEnvironment();
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
