#pragma once

// The integer rule of the run parameter fields.

#include <cstdint>
#include <optional>
#include <string_view>

namespace arflow {

// The 32-bit integer that text holds, or nothing when it holds none.
//
// Accepted: any number of leading spaces and tabs, an optional "+" or "-", an
// optional base prefix ("$", "x", "X", "0x" or "0X" hexadecimal, "%" binary,
// "&" octal) and one or more digits of that base, with nothing after them.
// Empty text, blanks only, a sign or prefix without digits and text of more
// than 255 characters hold no integer. A decimal number must lie within the
// range of int32_t; a hexadecimal, binary or octal one may reach 4294967295
// before its sign and is read as a 32-bit pattern, so "$FFFFFFFF" is -1 and
// "-$FFFFFFFF" is 1.
std::optional<int32_t> ParseIntegerField(std::string_view text);

}  // namespace arflow
