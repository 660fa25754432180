#pragma once

// The arithmetic environment of one call into the analysis. The analysis
// needs its own (round to nearest, x87 at full precision, no flag raised);
// the interpreter and numpy keep theirs, so it is put back afterwards. The
// environment belongs to the calling thread only.

#include <cfenv>

#include "toolkit/floating_point_faults.h"

namespace arflow::python {

class FloatingPointScope {
 public:
  FloatingPointScope() {
    std::fegetenv(&saved_);
    SetFloatingPointEnvironment();
  }
  ~FloatingPointScope() { std::fesetenv(&saved_); }
  FloatingPointScope(const FloatingPointScope&) = delete;
  FloatingPointScope& operator=(const FloatingPointScope&) = delete;

 private:
  std::fenv_t saved_;
};

}  // namespace arflow::python
