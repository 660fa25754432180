#include <gtest/gtest.h>

#include "toolkit/floating_point_faults.h"

// The tests run in the floating-point environment that the programs set at start-up.
int main(int argc, char** argv) {
  arflow::SetFloatingPointEnvironment();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
