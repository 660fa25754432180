#pragma once

// The decimal scaling of the sample reader's conversion.

#include <cstdint>

namespace arflow {

// a * 10^k for k > 0, a / 10^-k for k < 0, a for k = 0, in long double. A
// scale beyond 4930 in magnitude is applied in two steps, first 10^4930 and
// then the rest. Each power is the one that successive multiplications of 1
// by 10 in long double give. A power beyond the long double range cannot be
// formed: the floating-point overflow flag is raised and the result is an
// infinity of a's sign. So |k| >= 9863 always raises the flag; a product or
// quotient that leaves the range raises it as the arithmetic does.
long double ScaleByPowerOfTen(long double a, int64_t k);

}  // namespace arflow
