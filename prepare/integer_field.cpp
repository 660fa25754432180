#include "prepare/integer_field.h"

#include <limits>

namespace arflow {
namespace {

constexpr std::size_t kLongestText = 255;

// The value of c as a digit of base, or -1 when it is none.
int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  }
  return value < base ? value : -1;
}

// Removes the base prefix from the front of text and returns the base.
int TakeBase(std::string_view& text) {
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    return 16;
  }
  if (text.empty()) return 10;
  switch (text.front()) {
    case '$':
    case 'x':
    case 'X':
      text.remove_prefix(1);
      return 16;
    case '%':
      text.remove_prefix(1);
      return 2;
    case '&':
      text.remove_prefix(1);
      return 8;
    default:
      return 10;
  }
}

}  // namespace

std::optional<int32_t> ParseIntegerField(std::string_view text) {
  if (text.size() > kLongestText) return std::nullopt;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);

  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const int base = TakeBase(text);
  if (text.empty()) return std::nullopt;

  // A decimal number is bounded by its sign; the other bases by the 32-bit
  // pattern they spell.
  const uint64_t limit = base != 10  ? uint64_t{std::numeric_limits<uint32_t>::max()}
                         : negative ? uint64_t{std::numeric_limits<int32_t>::max()} + 1
                                    : uint64_t{std::numeric_limits<int32_t>::max()};
  uint64_t magnitude = 0;
  for (const char c : text) {
    const int digit = DigitValue(c, base);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (magnitude > limit) return std::nullopt;
  }

  // Two's complement on the 32-bit pattern: the negation of "$80000000" wraps
  // to itself, as the pattern says.
  auto pattern = static_cast<uint32_t>(magnitude);
  if (negative) pattern = 0u - pattern;
  return static_cast<int32_t>(pattern);
}

}  // namespace arflow
