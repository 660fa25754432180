/*
 * Manages the sticky fault flags. SetFloatingPointEnvironment runs once at start-up; routines then
 * clear the flags before their work and test them afterwards. A raised overflow, division by zero
 * or invalid operation becomes a FloatingPointFault carrying its pinned message.
 */
#include "toolkit/floating_point_faults.h"
#include "toolkit/pinned_messages.h"

#include <fpu_control.h>

#include <cfenv>

namespace arflow {

namespace {
// Underflow and inexact are left out, so they never throw.
constexpr int kFaultFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
}  // namespace

FloatingPointFault::FloatingPointFault(FloatingPointFaultKind kind)
    : std::runtime_error(FloatingPointFaultMessage(kind)), kind_(kind) {}

const char* FloatingPointFaultMessage(FloatingPointFaultKind kind) {
  switch (kind) {
    case FloatingPointFaultKind::kInvalidOperation:
      return pinned::kInvalidOperation.data();
    case FloatingPointFaultKind::kDivisionByZero:
      return pinned::kDivisionByZero.data();
    case FloatingPointFaultKind::kOverflow:
      return pinned::kOverflow.data();
  }
  // Reached only for a value outside the enumeration.
  return pinned::kInvalidOperation.data();
}

void SetFloatingPointEnvironment() {
  std::fesetenv(FE_DFL_ENV);  // round to nearest, all traps masked, SSE included
  // The x87 unit carries every long double; its default is the 64-bit
  // significand, round to nearest, every exception masked.
  fpu_control_t control = _FPU_DEFAULT;
  _FPU_SETCW(control);
  ClearFloatingPointFaults();
}

void ClearFloatingPointFaults() noexcept { std::feclearexcept(kFaultFlags); }

void RaiseFloatingPointFaults() {
  const int raised = std::fetestexcept(kFaultFlags);
  if (raised == 0) return;
  // Cleared before throwing, so the next test starts without stale flags.
  ClearFloatingPointFaults();
  // With overflow and invalid both raised, the overflow is reported.
  if (raised & FE_OVERFLOW) throw FloatingPointFault(FloatingPointFaultKind::kOverflow);
  if (raised & FE_DIVBYZERO) throw FloatingPointFault(FloatingPointFaultKind::kDivisionByZero);
  throw FloatingPointFault(FloatingPointFaultKind::kInvalidOperation);
}

int RaisedFloatingPointFaults() noexcept { return std::fetestexcept(kFaultFlags); }

void RaiseFloatingPointFaults(int flags) {
  if ((flags & kFaultFlags) == 0) return;
  ClearFloatingPointFaults();
  // Sets the given flags on this thread, so the test below picks the fault by the same ranking as
  // any other.
  std::feraiseexcept(flags & kFaultFlags);
  RaiseFloatingPointFaults();
}

}  // namespace arflow
