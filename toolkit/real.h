#pragma once

#include <cstdint>
#include <limits>

namespace arflow {

// Every stored number is an IEEE 754 double. Intermediates are formed in
// long double and rounded to `real` once, when they are stored; the results
// are only reproducible if long double is the x87 80-bit format.
using real = double;

static_assert(std::numeric_limits<real>::is_iec559 && std::numeric_limits<real>::digits == 53,
              "real must be IEEE 754 double precision");
static_assert(std::numeric_limits<long double>::digits == 64,
              "arflow needs long double to be the x87 80-bit extended format (64-bit significand)");

}  // namespace arflow
