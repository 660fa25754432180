#pragma once

// Tick values for the labelled axes of the enlarged view.

#include <vector>

namespace arflow {

// Round values from lo to hi, both included when they fall on a tick, spaced
// by 1, 2 or 5 times a power of ten: the spacing whose number of steps over
// the range comes nearest to `count`. lo < hi.
std::vector<double> LinearTicks(double lo, double hi, int count);

// Ticks for an axis of log10 values from lo to hi: the integer powers of ten
// when the range holds at least two of them, otherwise also 2 and 5 times
// each power. The values returned are exponents (log10 of the tick).
std::vector<double> LogTicks(double lo, double hi);

}  // namespace arflow
