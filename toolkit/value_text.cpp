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

std::size_t FormatValueTextStepByStep(real x, char* out) {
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

namespace {

// The procedure's last steps for a value below 1 - R, the eight fraction
// digits, make the digits of floor(y) for y = f 10^8, f the fraction after
// its raise by R and by half a unit: eight times ten times the rest, each
// product rounded to a long double, each digit its integer part. Those
// roundings move the rest, in units of the eighth digit, by less than 5e-12
// all told, and y as computed here by less than 3e-12; so where y lies
// further than kMargin from a whole number, floor(y) has the procedure's
// digits, and where it doesn't (ties, exact values, rests that would round
// up to 10) the procedure decides, as it does for values of 1 - R and more,
// for zeros and carries into a new leading digit.
constexpr long double kMargin = 1e-9L;

// floor(y) for 0 <= y < 2^62 and the distance of y above it, without the
// calls and the changes of the x87 control word of a conversion: 2^63 + y,
// rounded to a whole number in the process's mode, to nearest, holds it in
// its 64-bit significand.
uint64_t Floor(long double y, long double& above) {
  constexpr long double kTwo63 = 9223372036854775808.0L;
  const long double shifted = y + kTwo63;
  uint64_t significand;
  std::memcpy(&significand, &shifted, sizeof significand);
  uint64_t n = significand - (uint64_t{1} << 63);
  long double whole = shifted - kTwo63;
  if (whole > y) {
    --n;
    whole -= 1;
  }
  above = y - whole;
  return n;
}

// "ddnn" pairs of the numbers 0 to 99.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int n = 0; n < 100; ++n) {
    pairs[2 * n] = static_cast<char>('0' + n / 10);
    pairs[2 * n + 1] = static_cast<char>('0' + n % 10);
  }
  return pairs;
}();

// The value text of a value v = |x| with 0 < v <= 1 - R, or 0 where the
// procedure must decide.
std::size_t FormatFraction(long double v, bool sign, char* out) {
  const long double tenth_less_r = 0.1L - kR;
  // As the procedure scales it, step by step.
  long double f = v;
  int exponent = -1;
  while (f < tenth_less_r) {
    f *= 10;
    --exponent;
  }
  static const long double half_unit = [] {
    long double power = 1;
    for (int i = 0; i < kSignificantDigits; ++i) power *= 10;
    return 0.5L / power;
  }();
  f = f + kR * f;
  if (f >= half_unit) f = f + half_unit;
  if (f >= 1) return 0;
  long double above;
  const uint64_t digits = Floor(f * 1e8L, above);
  if (above < kMargin || above > 1 - kMargin || digits < 10000000 || digits > 99999999) return 0;

  char* p = out;
  *p++ = sign ? '-' : ' ';
  const auto high = static_cast<uint32_t>(digits / 10000);  // the first four digits
  const auto low = static_cast<uint32_t>(digits % 10000);
  const char* pair = &kDigitPairs[2 * (high / 100)];
  *p++ = pair[0];
  *p++ = '.';
  *p++ = pair[1];
  pair = &kDigitPairs[2 * (high % 100)];
  *p++ = pair[0];
  *p++ = pair[1];
  pair = &kDigitPairs[2 * (low / 100)];
  *p++ = pair[0];
  *p++ = pair[1];
  pair = &kDigitPairs[2 * (low % 100)];
  *p++ = pair[0];
  *p++ = pair[1];
  *p++ = 'E';
  *p++ = '-';
  const int magnitude = -exponent;
  *p++ = static_cast<char>('0' + magnitude / 100);
  pair = &kDigitPairs[2 * (magnitude % 100)];
  *p++ = pair[0];
  *p++ = pair[1];
  return static_cast<std::size_t>(p - out);
}

}  // namespace

std::size_t FormatValueText(real x, char* out) {
  const auto bits = std::bit_cast<uint64_t>(x);
  const auto magnitude = bits & ~(uint64_t{1} << 63);
  // Finite, not zero, and below 1 - R (whose double neighbours lie well
  // inside 0.99 and 1).
  if (magnitude != 0 && magnitude < std::bit_cast<uint64_t>(0.99)) {
    const std::size_t length = FormatFraction(std::fabs(static_cast<long double>(x)), (bits >> 63) != 0, out);
    if (length != 0) return length;
  }
  return FormatValueTextStepByStep(x, out);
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
