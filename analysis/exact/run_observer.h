#pragma once

// What a caller may follow of an analysis: its progress, its steps and the
// files it writes.

#include <functional>
#include <string>

#include "toolkit/progress.h"

namespace arflow {

// The steps of a run, in their order; writing alternates with spectra.
enum class RunStep { kCovariance, kSweeps, kSpectra, kWriting };

// "covariance", "sweeps", "spectra" or "writing".
const char* RunStepName(RunStep step);

// An empty function is not called.
struct RunObserver {
  RunProgress progress;                                   // the fraction of the run done
  std::function<void(RunStep step)> step;                 // as each step begins
  std::function<void(const std::string& path)> written;  // after each result file is closed

  void Begin(RunStep begun) const {
    if (step) step(begun);
  }
  void Written(const std::string& path) const {
    if (written) written(path);
  }
};

}  // namespace arflow
