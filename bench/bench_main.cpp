// The benchmarks run in the floating-point environment that the programs set
// at start-up.
#include <benchmark/benchmark.h>

#include "toolkit/floating_point_faults.h"

int main(int argc, char** argv) {
  arflow::SetFloatingPointEnvironment();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
