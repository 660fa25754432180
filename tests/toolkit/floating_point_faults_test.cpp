/*
 * Tests how floating-point exception flags become FloatingPointFault errors. FaultOf clears the
 * flags, runs some work, calls RaiseFloatingPointFaults and returns the thrown message or "none".
 * The cases show that invalid operations, division by zero and overflow are reported in double and
 * long double, while underflow, denormal operands and inexact results are not. When several flags
 * are set, the earlier cause is named, and raising clears the flags. A last test checks the x87
 * control word.
 */
#include "toolkit/floating_point_faults.h"

#include <gtest/gtest.h>

#include <fpu_control.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>

namespace arflow {
namespace {

// Keeps the optimiser from folding the operations away.
volatile double zero = 0.0;
volatile double one = 1.0;
volatile double huge = DBL_MAX;
volatile double tiny = DBL_MIN;
volatile long double zero_ld = 0.0L;
volatile long double huge_ld = LDBL_MAX;

std::string FaultOf(const std::function<void()>& work) {
  // Clearing first keeps flags left by earlier code from being blamed on this work.
  ClearFloatingPointFaults();
  work();
  try {
    RaiseFloatingPointFaults();
  } catch (const FloatingPointFault& fault) {
    return fault.what();
  }
  return "none";
}

TEST(FloatingPointFaults, EachFlagGivesItsMessage) {
  struct Case {
    const char* name;
    std::function<void()> work;
    const char* message;
  };
  volatile double sink;
  volatile long double sink_ld;
  // In the rounding case, the long double product still fits and only its conversion to double
  // overflows. tiny * tiny underflows and (tiny / 4) * 2 uses a denormal, yet both, like 1/3,
  // expect "none".
  const Case cases[] = {
      {"0/0", [&] { sink = zero / zero; }, "Invalid floating point operation"},
      {"sqrt(-1)", [&] { sink = std::sqrt(-one); }, "Invalid floating point operation"},
      {"1/0", [&] { sink = one / zero; }, "Division by zero"},
      {"1/0 in long double", [&] { sink_ld = 1.0L / zero_ld; }, "Division by zero"},
      {"double overflow", [&] { sink = huge * 2; }, "Floating point overflow"},
      {"long double overflow", [&] { sink_ld = huge_ld * 2; }, "Floating point overflow"},
      {"rounding to double", [&] { sink = static_cast<double>(static_cast<long double>(huge) * 2); },
       "Floating point overflow"},
      {"underflow", [&] { sink = tiny * tiny; }, "none"},
      {"denormal operand", [&] { sink = (tiny / 4) * 2; }, "none"},
      {"inexact", [&] { sink = one / 3; }, "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(FaultOf(c.work), c.message) << c.name;
}

// The first work sets division by zero and invalid. The second sets overflow, division by zero
// (1/0 after 1/inf) and invalid. Together they rank overflow above division by zero above invalid.
TEST(FloatingPointFaults, TheCauseOutranksItsConsequences) {
  volatile double sink;
  // 1/0 gives an infinity, inf - inf then an invalid operation.
  EXPECT_EQ(FaultOf([&] {
              volatile double inf = one / zero;
              sink = inf - inf;
            }),
            "Division by zero");
  // An overflow gives an infinity, 1/inf a zero that is divided by.
  EXPECT_EQ(FaultOf([&] {
              volatile double inf = huge * 2;
              volatile double z = one / inf;
              sink = one / z;
              sink = inf - inf;
            }),
            "Floating point overflow");
}

TEST(FloatingPointFaults, RaisingClearsTheFlags) {
  // The flag from this division stays set for the first raise, which throws and clears it, so the
  // second finds nothing.
  volatile double sink = one / zero;
  (void)sink;
  EXPECT_THROW(RaiseFloatingPointFaults(), FloatingPointFault);
  EXPECT_NO_THROW(RaiseFloatingPointFaults());
}

TEST(FloatingPointFaults, KindMatchesTheMessage) {
  const FloatingPointFault fault(FloatingPointFaultKind::kDivisionByZero);
  EXPECT_EQ(fault.kind(), FloatingPointFaultKind::kDivisionByZero);
  EXPECT_STREQ(fault.what(), "Division by zero");
}

TEST(FloatingPointEnvironment, X87RunsAtFullPrecisionRoundingToNearest) {
  fpu_control_t control;
  _FPU_GETCW(control);
  // Bits 8-9 of the x87 control word select precision, bits 10-11 the rounding mode, and bits 0-5
  // mask the six exceptions.
  EXPECT_EQ(control & 0x300, _FPU_EXTENDED);
  EXPECT_EQ(control & 0xC00, _FPU_RC_NEAREST);
  EXPECT_EQ(control & 0x3F, 0x3F) << "every x87 exception is masked";
}

}  // namespace
}  // namespace arflow
