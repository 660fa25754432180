#include "toolkit/value_text.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace arflow {

namespace {

// All arithmetic here is long double, each operation rounded to nearest: the
// digits are defined by this procedure, not by the exact decimal value.
constexpr long double kR = 2.2204460493E-16L;
constexpr int kSignificantDigits = 8;
// Doubles stay below 10^309, so at most 309 quotients lie above 1 - R.
constexpr int kMaxQuotients = std::numeric_limits<real>::max_exponent10 + 1;

// The digits D: a guard digit, 0 at first, then the significant digits.
class Digits {
 public:
  // Adds 1 to the last digit, a 9 becoming 0 and carrying to the one before;
  // the guard takes the last carry.
  void Increment() {
    int i = count_ - 1;
    while (digits_[i] == 9) digits_[i--] = 0;
    ++digits_[i];
  }

  // A digit value of 10 carries into the digits before and appends 0.
  // value is a whole number, so its nearest integer is itself.
  void Append(long double value) {
    int digit = static_cast<int>(std::lrint(value));
    if (digit == 10) {
      Increment();
      digit = 0;
    }
    digits_[count_++] = digit;
  }

  bool guard_taken_carry() const { return digits_[0] != 0; }
  // The significant digits: all nine when the guard took a carry.
  const int* begin() const { return guard_taken_carry() ? digits_ : digits_ + 1; }
  const int* end() const { return digits_ + count_; }

 private:
  int digits_[kSignificantDigits + 1] = {};
  int count_ = 1;
};

// std::trunc and the conversion of a long double to an integer change the
// x87 control word twice on every call, which made them most of the cost of
// a table. Rounded in the process's mode instead, to nearest, and corrected
// towards zero, they give the same values (but for the sign of a zero, which
// no digit depends on).
long double Truncated(long double y) {
  const long double nearest = std::rint(y);
  if (y >= 0) return nearest > y ? nearest - 1 : nearest;
  return nearest < y ? nearest + 1 : nearest;
}
long double IntegerPart(long double y) { return Truncated(y); }
long double FractionPart(long double y) { return y - Truncated(y); }

// Right-aligned in 15 characters.
std::size_t FormatSpecial(const char* word, char* out) {
  constexpr std::size_t kWidth = 15;
  const std::size_t length = std::strlen(word);
  std::memset(out, ' ', kWidth - length);
  std::memcpy(out + kWidth - length, word, length);
  return kWidth;
}

}  // namespace

std::size_t FormatValueText(real x, char* out) {
  // Classified from the bits, so that no NaN raises a floating-point flag.
  const auto bits = std::bit_cast<uint64_t>(x);
  const bool sign = (bits >> 63) != 0;
  constexpr uint64_t kExponentBits = uint64_t{0x7FF} << 52;
  if ((bits & kExponentBits) == kExponentBits) {
    if ((bits & ~(kExponentBits | uint64_t{1} << 63)) != 0) return FormatSpecial("Nan", out);
    return FormatSpecial(sign ? "-Inf" : "+Inf", out);
  }

  const long double v = std::fabs(static_cast<long double>(x));
  const long double one_less_r = 1.0L - kR;
  const long double tenth_less_r = 0.1L - kR;
  Digits digits;
  int owed = kSignificantDigits;
  int exponent = 0;
  bool rounded_by_quotients = false;
  long double f;

  if (v > one_less_r) {
    // The integer digits, from the quotients v / 10^k that stay above 1 - R;
    // q[k - 1] holds the k-th.
    std::array<long double, kMaxQuotients> q;
    int n = 1;
    q[0] = v;
    for (long double next = v / 10; next > one_less_r; next /= 10) q[n++] = next;
    exponent = n - 1;
    long double c = 0;
    for (int k = n; k >= 1 && owed > 0; --k, --owed) {
      digits.Append(Truncated(q[k - 1] - c));
      c = IntegerPart(q[k - 1]) * 10;
    }
    if (n > kSignificantDigits) {
      // The first quotient not turned into a digit decides the rounding.
      if (IntegerPart(q[n - kSignificantDigits - 1] - c) >= 5) digits.Increment();
      rounded_by_quotients = true;
    }
    f = FractionPart(v);
  } else {
    f = v;
    if (f != 0) {
      while (f < tenth_less_r) {
        f *= 10;
        --exponent;
      }
      --exponent;
    }
  }

  if (!rounded_by_quotients) {
    long double power = 1;
    for (int i = 0; i < owed; ++i) power *= 10;
    const long double half_unit = 0.5L / power;
    f = f + kR * f;
    if (f >= half_unit) f = f + half_unit;
    if (IntegerPart(f) == 1) {
      digits.Increment();
      f = FractionPart(f);
    }
    for (int i = 0; i < owed; ++i) {
      f = f > 1 ? FractionPart(f) * 10 : f * 10;
      digits.Append(Truncated(f));
    }
  }
  if (digits.guard_taken_carry()) ++exponent;

  char* p = out;
  *p++ = sign ? '-' : ' ';
  const int* digit = digits.begin();
  *p++ = static_cast<char>('0' + *digit++);
  *p++ = '.';
  while (digit != digits.end()) *p++ = static_cast<char>('0' + *digit++);
  *p++ = 'E';
  *p++ = exponent >= 0 ? '+' : '-';
  const int magnitude = exponent >= 0 ? exponent : -exponent;
  *p++ = static_cast<char>('0' + magnitude / 100);
  *p++ = static_cast<char>('0' + magnitude / 10 % 10);
  *p++ = static_cast<char>('0' + magnitude % 10);
  return static_cast<std::size_t>(p - out);
}

std::size_t FormatValueField(real x, char* out) {
  *out = ' ';
  return 1 + FormatValueText(x, out + 1);
}

std::string ValueText(real x) {
  char text[kMaxValueTextLength];
  return std::string(text, FormatValueText(x, text));
}

}  // namespace arflow
