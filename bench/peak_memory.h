#pragma once

// The process's peak resident size so far, in MB, for a benchmark's
// counter: read it from a run of one case.

#include <sys/resource.h>

namespace arflow::bench {

inline double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

}  // namespace arflow::bench
