/*
 * Hands every caller the same mutex, constructed on its first use.
 */
#include "analysis/fast/fftw_planner.h"

namespace arflow {

std::mutex& FftwPlannerLock() {
  // A function-local static is initialised once and thread-safely, even when first called before
  // main.
  static std::mutex lock;
  return lock;
}

}  // namespace arflow
