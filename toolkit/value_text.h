#pragma once

// The value text: the fixed scientific form of every number in the result
// files. Eight significant digits, rounded half away from zero after a raise
// of R = 2.2204460493E-16 relative, in 15 characters:
//   sign (blank or "-"), digit, ".", seven digits, "E", exponent sign, three
//   exponent digits, e.g. " 1.2345600E+002", "-5.0000000E-002".
// When the rounding carries into a new leading digit the digits read
// 1.00000000, one zero more, in 16 characters: " 1.00000000E+001". An
// infinity gives "+Inf" or "-Inf", a NaN "Nan", right-aligned in 15.

#include <cstddef>
#include <string>

#include "toolkit/real.h"

namespace arflow {

inline constexpr std::size_t kMaxValueTextLength = 16;

// Writes the value text of x to out, without a terminating NUL; returns its
// length, 15 or 16.
std::size_t FormatValueText(real x, char* out);

// The procedure that defines the value text, step by step, as
// toolkit/value_text.cpp describes it. FormatValueText gives its bytes for
// every x, faster: below 0.99 it takes a short way wherever that is sure to
// give the same digits, and this way elsewhere.
std::size_t FormatValueTextStepByStep(real x, char* out);

// A value field of the result files: one blank and the value text of x, at
// most kMaxValueFieldLength characters, without a NUL; returns its length.
inline constexpr std::size_t kMaxValueFieldLength = 1 + kMaxValueTextLength;
std::size_t FormatValueField(real x, char* out);

std::string ValueText(real x);

}  // namespace arflow
