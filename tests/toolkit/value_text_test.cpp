/*
 * Tests of ValueText, the fixed-width scientific text of a real. Each text has a sign column (a
 * space or '-'), one leading digit, seven more digits, and a signed three-digit exponent;
 * infinities and NaNs are right-aligned in the same 15 characters. A text grows to 16 characters
 * only in the form "1.00000000", for some values that round up to a power of ten. The fast
 * FormatValueText must match FormatValueTextStepByStep byte for byte, and every finite text must
 * parse back close to its value.
 */
#include "toolkit/value_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace arflow {
namespace {

// Each expected text is the whole output, sign column and padding included, so any shift in width
// or exponent digits fails here. Ties of the ninth digit round away from zero: 123456785 gives
// 1.2345679, while 1234567849, just below a tie, gives 1.2345678.
TEST(ValueText, WritesEachCase) {
  struct Case {
    const char* name;
    real x;
    const char* text;
  };
  // Non-finite values take no digits: infinities keep their sign, and every NaN, whatever its sign
  // bit or signalling state, is written as "Nan".
  const real inf = std::numeric_limits<real>::infinity();
  const real nan = std::numeric_limits<real>::quiet_NaN();
  const Case cases[] = {
      {"zero", 0.0, " 0.0000000E+000"},
      {"negative zero", -0.0, "-0.0000000E+000"},
      {"one", 1, " 1.0000000E+000"},
      {"a small negative", -2.5E-7, "-2.5000000E-007"},
      {"one tenth", 0.1, " 1.0000000E-001"},
      {"a googol", 1E+100, " 1.0000000E+100"},
      {"the worked example", 123.456, " 1.2345600E+002"},
      {"negative, below 1", -0.05, "-5.0000000E-002"},
      {"a tie of the ninth digit", 123456785, " 1.2345679E+008"},
      {"below that tie", 123456775, " 1.2345678E+008"},
      {"a tie above 10^9", 1234567850, " 1.2345679E+009"},
      {"below the tie above 10^9", 1234567849, " 1.2345678E+009"},
      {"a tie in the first fraction digit", 12345678.5, " 1.2345679E+007"},
      {"below that tie", 12345678.49, " 1.2345678E+007"},
      {"a carry through the digits", 1.99999999, " 2.0000000E+000"},
      {"below 1, many places", 0.00012345678, " 1.2345678E-004"},
      {"a double just below a tie", 0.9999999949999999, " 1.00000000E+000"},
      {"rounding up to 10", 9.99999999, " 1.00000000E+001"},
      {"rounding down to 10, negative", -9.99999999, "-1.00000000E+001"},
      {"rounding up to 10^9", 999999995, " 1.00000000E+009"},
      {"rounding up to 1", 0.999999995, " 1.00000000E+000"},
      {"the largest double below 10", std::nextafter(10.0, 0.0), " 1.0000000E+001"},
      {"the largest double below 1", std::nextafter(1.0, 0.0), " 1.0000000E+000"},
      {"the smallest subnormal", std::numeric_limits<real>::denorm_min(), " 4.9406565E-324"},
      {"the smallest normal", DBL_MIN, " 2.2250739E-308"},
      {"the largest double", DBL_MAX, " 1.7976931E+308"},
      {"the most negative double", -DBL_MAX, "-1.7976931E+308"},
      {"plus infinity", inf, "           +Inf"},
      {"minus infinity", -inf, "           -Inf"},
      {"NaN", nan, "            Nan"},
      {"NaN with its sign bit set", -nan, "            Nan"},
      {"a signalling NaN", std::numeric_limits<real>::signaling_NaN(), "            Nan"},
  };
  // The case's name goes into the failure message, since several cases share an expected text.
  for (const Case& c : cases) EXPECT_EQ(ValueText(c.x), c.text) << c.name;
}

// Texts that the procedure wrote before FormatValueText took its short way
// below 0.99: ties of the ninth digit and their neighbours, values that the
// raise of R carries over a tie, carries into a new leading digit, the
// neighbours of 0.1 - R where the scaling stops, negative zero, subnormals.
TEST(ValueText, KeepsTheTextsOfAwkwardValues) {
  // The inputs are hexadecimal literals, so each case names one exact double rather than the
  // nearest double to a decimal.
  struct Case {
    real x;
    const char* text;
  };
  const Case cases[] = {
      {0x0p+0, " 0.0000000E+000"},
      {-0x0p+0, "-0.0000000E+000"},
      {0x1p-1, " 5.0000000E-001"},
      {0x1.f9add260b5777p-4, " 1.2345679E-001"},
      {0x1.f9add260b577ep-4, " 1.2345679E-001"},
      {0x1.f9add260b5776p-4, " 1.2345679E-001"},
      {0x1.ffffffd50ce24p-1, " 1.00000000E+000"},
      {0x1.ffffffd50ce24p-1, " 1.00000000E+000"},
      {0x1.fae147582e3f6p-1, " 9.8999999E-001"},
      {0x1.fae14783215d3p-1, " 9.9000000E-001"},
      {0x1.999999999999ap-4, " 1.0000000E-001"},
      {0x1.9999999999999p-4, " 1.0000000E-001"},
      {0x1.999999999998ap-4, " 1.0000000E-001"},
      {0x1.9999999629fdap-4, " 1.00000000E-001"},
      {0x1.9999999629f92p-4, " 1.00000000E-001"},
      {0x1.4f8b588e368f1p-17, " 1.0000000E-005"},
      {0x1.65e9f80f29212p-22, " 3.3333333E-007"},
      {0x1.02e85aa468b9p-13, " 1.2345678E-004"},
      {0x1.02e85b5454b81p-13, " 1.2345679E-004"},
      {0x1.5798ee2308c3ap-28, " 5.0000000E-009"},
      {0x1.12e0be826d695p-30, " 1.0000000E-009"},
      {0x1.6a09e667f3bcdp-1, " 7.0710678E-001"},
      {0x1.fffffff768fa1p-2, " 5.0000000E-001"},
      {0x1.fffffff768897p-2, " 5.0000000E-001"},
      {0x1.948b0fab283e4p-7, " 1.2345679E-002"},
      {0x1.948b0fab283e3p-7, " 1.2345679E-002"},
      {0x1.ac9a7b3b7302fp-996, " 2.5000000E-300"},
      {0x0.730d67819e8d2p-1022, " 1.0000000E-308"},
      {0x1p-1022, " 2.2250739E-308"},
      {0x0.fffffffffffffp-1022, " 2.2250739E-308"},
      {0x0.0000000000001p-1022, " 4.9406565E-324"},
      {0x0.000000000000ap-1022, " 4.9406565E-323"},
      {0x0.016b9f4d3cd48p-1022, " 1.2345679E-310"},
      {-0x1p-2, "-2.5000000E-001"},
      {-0x1.5555555553de1p-2, "-3.3333333E-001"},
      {-0x1.25eed8ffb39c1p-664, "-1.5000000E-200"},
      {0x1.3c6ef372fe95p-1, " 6.1803399E-001"},
      {0x1.cp-1, " 8.7500000E-001"},
      {0x1.ep-1, " 9.3750000E-001"},
      {0x1.fp-1, " 9.6875000E-001"},
      {0x1.999999999999ap-3, " 2.0000000E-001"},
      {0x1.3333333333333p-2, " 3.0000000E-001"},
      {0x1.6666666666666p-1, " 7.0000000E-001"},
      {0x1.999999999999ap-5, " 5.0000000E-002"},
      {0x1.0624dd191d1fep-10, " 1.00000000E-003"},
      {0x1.0624dd191bffap-10, " 9.9999999E-004"},
  };
  // Each value is checked twice against the same text: once through ValueText and once through the
  // step-by-step procedure.
  for (const Case& c : cases) {
    EXPECT_EQ(ValueText(c.x), c.text) << std::hexfloat << c.x;
    // The caller supplies the buffer, kMaxValueTextLength bytes. The formatter returns the length
    // it wrote, and no terminator is relied on.
    char text[kMaxValueTextLength];
    EXPECT_EQ(std::string(text, FormatValueTextStepByStep(c.x, text)), c.text) << std::hexfloat << c.x;
  }
}

// The short way against the procedure, step by step: values from every
// part of the range, and ties of the ninth digit with their neighbours a few
// units of the last place away, where the short way must hand over.
TEST(ValueText, TheShortWayGivesTheBytesOfTheProcedure) {
  // A fixed seed keeps the random values the same on every run, so a failure can be repeated.
  std::mt19937_64 random(20261217);
  std::uniform_real_distribution<real> uniform(0, 1);
  int64_t compared = 0;
  // A value passes only if both formatters give the same length and the same bytes. The counter
  // shows that the loops below really ran.
  const auto compare = [&](real x) {
    char fast[kMaxValueTextLength], slow[kMaxValueTextLength];
    const std::size_t length = FormatValueText(x, fast);
    ++compared;
    return length == FormatValueTextStepByStep(x, slow) && std::memcmp(fast, slow, length) == 0;
  };
  for (int i = 0; i < 120000; ++i) {
    // Random 64-bit patterns reach every exponent, subnormals, zeros, infinities and NaNs alike.
    const real bits = std::bit_cast<real>(random());
    ASSERT_TRUE(compare(bits)) << std::hexfloat << bits;
    const real below_one = uniform(random);
    ASSERT_TRUE(compare(below_one)) << std::hexfloat << below_one;
    // The exponent is uniform in [-330, 1), so the values run from below the subnormal range up to
    // just under 10.
    const real any_exponent = std::pow(10.0, -330 + 331 * uniform(random));
    ASSERT_TRUE(compare(any_exponent)) << std::hexfloat << any_exponent;
    // An eight-digit integer from 10000000 to 99999999. Adding 0.5 puts a tie at the ninth
    // significant digit, and the scale moves that tie to exponents from -9 down to -68.
    const auto digits = static_cast<real>(10000000 + static_cast<int64_t>(random() % 90000000));
    const real scale = std::pow(10.0, -9 - static_cast<int>(random() % 60));
    // The three centres are the tie itself, the digits without the half, and the tie shrunk by R
    // relative.
    for (const real centre : {(digits + 0.5) * scale, digits * scale, (digits + 0.5) * scale * (1 - 2.2204460493E-16)}) {
      real up = centre, down = centre;
      // Four doubles up and four down from each centre, one unit of the last place per step, with
      // the negated upper neighbour checked as well.
      for (int step = 0; step < 4; ++step) {
        ASSERT_TRUE(compare(up) && compare(-up) && compare(down)) << std::hexfloat << up << " " << down;
        up = std::nextafter(up, 1.0);
        down = std::nextafter(down, 0.0);
      }
    }
  }
  // Every double for a stretch around 0.1 - R, where the scaling stops, and
  // below 0.99, where the short way ends.
  for (const real start : {0.1 - 2.2204460493E-16, 0.99}) {
    real up = start, down = start;
    for (int step = 0; step < 5000; ++step) {
      ASSERT_TRUE(compare(up) && compare(down)) << std::hexfloat << up << " " << down;
      up = std::nextafter(up, 1.0);
      down = std::nextafter(down, 0.0);
    }
  }
  // Multiplying by 3.7 from the smallest subnormal walks through the subnormal and lowest normal
  // ranges up to 1e-290.
  for (real x = std::numeric_limits<real>::denorm_min(); x < 1e-290; x *= 3.7) ASSERT_TRUE(compare(x)) << x;
  // 120000 rounds of 39 comparisons give about 4.7 million, so falling below 3 million means a
  // loop stopped early.
  EXPECT_GT(compared, 3000000);
}

// The value of the text's eighth significant digit, taking the sixteen
// character form, whose ninth digit is a zero more, as the one below.
long double UnitOfEighthDigit(const std::string& text) {
  // The last four characters hold the exponent, such as "+002", which atoi reads as 2.
  const int exponent = std::atoi(text.c_str() + text.size() - 4);
  // In " 1.2345600E+002" the eighth digit's unit is 10^(2-7), or 0.00001. In the 16-character form
  // the ninth digit takes that role, one place lower.
  return std::pow(10.0L, exponent - (text.size() == 16 ? 8 : 7));
}

TEST(ValueText, ParsesBackWithinHalfAUnitOfTheEighthDigit) {
  constexpr long double kR = 2.2204460493E-16L;
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 1000000; ++i) {
    // Raw bit patterns cover the whole double range. Infinities and NaNs are skipped, since they
    // have no digits to parse back.
    const real x = std::bit_cast<real>(random());
    if (!std::isfinite(x)) continue;
    const std::string text = ValueText(x);
    // The text is parsed with long double precision, so the parse itself adds almost no error to
    // the comparison.
    const long double value = std::strtold(text.c_str(), nullptr);
    // Half a unit, widened by the raise of R relative before rounding (twice
    // R covers the rounding of the long double steps as well).
    const long double bound = UnitOfEighthDigit(text) / 2 + 2 * kR * std::fabs(static_cast<long double>(x));
    ASSERT_LE(std::fabs(value - x), bound) << text << " for " << std::hexfloat << x;
    // The sign column must follow the sign bit, so negative zero must also be written with '-'.
    ASSERT_EQ(text[0] == '-', std::signbit(x)) << text;
    // Only the rounded-up power of ten may take the longer form.
    ASSERT_TRUE(text.size() == 15 || text.substr(1, 10) == "1.00000000") << text;
    // The leading digit is never 0 except for zero itself, so every other value is normalised.
    ASSERT_TRUE(text[1] != '0' || x == 0) << text;
  }
}

}  // namespace
}  // namespace arflow
