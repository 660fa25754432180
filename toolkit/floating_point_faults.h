#pragma once

// Floating-point faults. Invalid operations, divisions by zero and overflows
// must stop the work with a message; underflow, denormal operands and inexact
// results pass silently. The hardware traps stay masked: the routines clear
// the sticky flags when they start and test them at the points where a fault
// must stop the work, and a raised flag becomes a FloatingPointFault.

#include <stdexcept>

namespace arflow {

enum class FloatingPointFaultKind { kInvalidOperation, kDivisionByZero, kOverflow };

class FloatingPointFault : public std::runtime_error {
 public:
  explicit FloatingPointFault(FloatingPointFaultKind kind);

  FloatingPointFaultKind kind() const { return kind_; }

 private:
  FloatingPointFaultKind kind_;
};

// "Invalid floating point operation", "Division by zero" or "Floating point overflow".
const char* FloatingPointFaultMessage(FloatingPointFaultKind kind);

// Start-up: round to nearest, x87 arithmetic at full 64-bit precision, every
// trap masked, no flag raised.
void SetFloatingPointEnvironment();

void ClearFloatingPointFaults() noexcept;

// Throws when a fault flag is raised, after clearing the flags. When one test
// finds several flags, the cause outranks its consequences: an overflow or a
// division by zero leaves infinities whose later use raises invalid operations,
// and an overflowed infinity can turn into a zero that is then divided by.
void RaiseFloatingPointFaults();

// The fault flags raised on this thread since they were cleared: the flags
// of a share of parallel work, to be raised on the calling thread in a fixed
// order, so that the fault reported does not depend on how the work was
// shared.
int RaisedFloatingPointFaults() noexcept;

// Throws as RaiseFloatingPointFaults would with `flags` raised; nothing
// when they are none.
void RaiseFloatingPointFaults(int flags);

}  // namespace arflow
