#include "toolkit/value_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace arflow {
namespace {

TEST(ValueText, WritesEachCase) {
  struct Case {
    const char* name;
    real x;
    const char* text;
  };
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
  for (const Case& c : cases) EXPECT_EQ(ValueText(c.x), c.text) << c.name;
}

// The value of the text's eighth significant digit, taking the sixteen
// character form, whose ninth digit is a zero more, as the one below.
long double UnitOfEighthDigit(const std::string& text) {
  const int exponent = std::atoi(text.c_str() + text.size() - 4);
  return std::pow(10.0L, exponent - (text.size() == 16 ? 8 : 7));
}

TEST(ValueText, ParsesBackWithinHalfAUnitOfTheEighthDigit) {
  constexpr long double kR = 2.2204460493E-16L;
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 1000000; ++i) {
    const real x = std::bit_cast<real>(random());
    if (!std::isfinite(x)) continue;
    const std::string text = ValueText(x);
    const long double value = std::strtold(text.c_str(), nullptr);
    // Half a unit, widened by the raise of R relative before rounding (twice
    // R covers the rounding of the long double steps as well).
    const long double bound = UnitOfEighthDigit(text) / 2 + 2 * kR * std::fabs(static_cast<long double>(x));
    ASSERT_LE(std::fabs(value - x), bound) << text << " for " << std::hexfloat << x;
    ASSERT_EQ(text[0] == '-', std::signbit(x)) << text;
    ASSERT_TRUE(text.size() == 15 || text.substr(1, 10) == "1.00000000") << text;
    ASSERT_TRUE(text[1] != '0' || x == 0) << text;
  }
}

}  // namespace
}  // namespace arflow
