#pragma once

// Ctrl-C during a long fit: the interpreter only notes the signal while the
// analysis runs without the GIL, so the analysis's progress reports look, at
// most ten times a second, whether a signal waits to be handled, and end the
// computation with its exception (KeyboardInterrupt) when one does.

#include <pybind11/pybind11.h>

#include <chrono>

#include "analysis/exact/mvar_fit.h"

namespace arflow::python {

class Interruption {
 public:
  // The progress function to give the analysis; it must not outlive this.
  RunProgress Check() {
    return [this](double) {
      const auto now = std::chrono::steady_clock::now();
      if (now < next_) return;
      next_ = now + std::chrono::milliseconds(100);
      pybind11::gil_scoped_acquire interpreter;
      if (PyErr_CheckSignals() != 0) throw pybind11::error_already_set();
    };
  }

 private:
  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
};

}  // namespace arflow::python
