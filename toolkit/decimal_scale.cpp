#include "toolkit/decimal_scale.h"

#include <array>
#include <cfenv>
#include <cmath>
#include <limits>

namespace arflow {

namespace {

constexpr int64_t kFirstStep = 4930;
// 10^4932 is the largest power of ten below the long double maximum.
constexpr int64_t kLargestPower = std::numeric_limits<long double>::max_exponent10;

using PowerTable = std::array<long double, kLargestPower + 1>;

// Entry n is 10^n made by n multiplications of 1 by 10, each rounded to long
// double: the table gives every power the same bits as forming it afresh.
// Built on first use, in the floating-point environment set at start-up.
const PowerTable& PowersOfTen() {
  static const PowerTable table = [] {
    PowerTable powers;
    long double power = 1;
    powers[0] = power;
    for (int64_t n = 1; n <= kLargestPower; ++n) {
      power *= 10;
      powers[n] = power;
    }
    return powers;
  }();
  return table;
}

}  // namespace

long double ScaleByPowerOfTen(long double a, int64_t k) {
  const PowerTable& powers = PowersOfTen();
  if (k > kFirstStep) {
    a *= powers[kFirstStep];
    k -= kFirstStep;
  } else if (k < -kFirstStep) {
    a /= powers[kFirstStep];
    k += kFirstStep;
  }
  if (k > kLargestPower || k < -kLargestPower) {
    // Multiplying on would overflow into an infinite power: that overflow is
    // the outcome, whatever a is.
    std::feraiseexcept(FE_OVERFLOW);
    return std::copysign(std::numeric_limits<long double>::infinity(), a);
  }
  if (k > 0) return a * powers[k];
  if (k < 0) return a / powers[-k];
  return a;
}

}  // namespace arflow
