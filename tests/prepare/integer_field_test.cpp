/*
 * Tests ParseIntegerField, which maps a text to an optional int32_t, with nullopt for a refusal.
 * Four suites feed the same parameterised test: decimals, texts in other bases, texts that are not
 * integers, and the length limit. Together they pin down the sign and prefix syntax, the overflow
 * edges, and the rule that only leading blanks are skipped.
 */
#include "prepare/integer_field.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace arflow {
namespace {

struct IntegerCase {
  std::string text;
  std::optional<int32_t> value;
};

// gtest prints a failing parameter through PrintTo: here, the quoted text.
void PrintTo(const IntegerCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class IntegerFieldTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerFieldTest, ReadsTheTextAsTheRuleSays) {
  EXPECT_EQ(ParseIntegerField(GetParam().text), GetParam().value) << "text \"" << GetParam().text << '"';
}

// Names std::nullopt, the result of every refused text.
const std::optional<int32_t> kInvalid = std::nullopt;

// Decimal texts cover exactly the int32_t range: one past either end is refused. The sign, "-0"
// and leading zeros are accepted.
INSTANTIATE_TEST_SUITE_P(
    Decimal, IntegerFieldTest,
    testing::Values(IntegerCase{"5", 5}, IntegerCase{"+5", 5}, IntegerCase{"-5", -5},
                    IntegerCase{"007", 7}, IntegerCase{"0", 0}, IntegerCase{"-0", 0},
                    IntegerCase{" \t  5", 5}, IntegerCase{"2147483647", INT32_MAX},
                    IntegerCase{"-2147483648", INT32_MIN}, IntegerCase{"2147483648", kInvalid},
                    IntegerCase{"-2147483649", kInvalid},
                    IntegerCase{"99999999999999999999999", kInvalid}));

// $, x, X, 0x and 0X mark hex, % binary and & octal. Up to 32 significant bits are read as two's
// complement: $FFFFFFFF is -1 and $80000000 is INT32_MIN. A leading minus then negates, so
// -$FFFFFFFF is 1 and -$80000000 stays INT32_MIN. Leading zeros add no bits, while $100000000 and
// &40000000000 need a 33rd.
INSTANTIATE_TEST_SUITE_P(
    OtherBases, IntegerFieldTest,
    testing::Values(IntegerCase{"$80", 128}, IntegerCase{"x80", 128}, IntegerCase{"X80", 128},
                    IntegerCase{"0x80", 128}, IntegerCase{"0X80", 128}, IntegerCase{"$ff", 255},
                    IntegerCase{"$aBc", 0xABC}, IntegerCase{"%101", 5}, IntegerCase{"&17", 15},
                    IntegerCase{"-$10", -16}, IntegerCase{"  $10", 16},
                    IntegerCase{"$7FFFFFFF", INT32_MAX}, IntegerCase{"$80000000", INT32_MIN},
                    IntegerCase{"$FFFFFFFF", -1}, IntegerCase{"-$FFFFFFFF", 1},
                    IntegerCase{"-$80000000", INT32_MIN}, IntegerCase{"$000000000FF", 255},
                    IntegerCase{"%11111111111111111111111111111111", -1},
                    IntegerCase{"&37777777777", -1}, IntegerCase{"$100000000", kInvalid},
                    IntegerCase{"&40000000000", kInvalid}));

// Refused: trailing or inner blanks, a newline before the digits, a sign after the prefix, a digit
// outside its base, a fraction or an exponent, "0b", and a non-breaking space before the digits.
INSTANTIATE_TEST_SUITE_P(
    NotIntegers, IntegerFieldTest,
    testing::Values(IntegerCase{"", kInvalid}, IntegerCase{"   ", kInvalid},
                    IntegerCase{"5 ", kInvalid}, IntegerCase{"5\t", kInvalid},
                    IntegerCase{"\n5", kInvalid}, IntegerCase{"x", kInvalid},
                    IntegerCase{"-", kInvalid}, IntegerCase{"+", kInvalid},
                    IntegerCase{"$", kInvalid}, IntegerCase{"0x", kInvalid},
                    IntegerCase{"%", kInvalid}, IntegerCase{"&", kInvalid},
                    IntegerCase{"- 5", kInvalid}, IntegerCase{"+-5", kInvalid},
                    IntegerCase{"$-5", kInvalid}, IntegerCase{"5.0", kInvalid},
                    IntegerCase{"1e3", kInvalid}, IntegerCase{"%2", kInvalid},
                    IntegerCase{"&8", kInvalid}, IntegerCase{"$G", kInvalid},
                    IntegerCase{"12a", kInvalid}, IntegerCase{"00x5", kInvalid},
                    IntegerCase{"0b101", kInvalid}, IntegerCase{"\xC2\xA0" "5", kInvalid}));

// 255 characters is the longest text read; leading blanks count.
INSTANTIATE_TEST_SUITE_P(
    Length, IntegerFieldTest,
    testing::Values(IntegerCase{std::string(254, '0') + "7", 7},
                    IntegerCase{std::string(255, '0') + "7", kInvalid},
                    IntegerCase{std::string(250, ' ') + "12345", 12345},
                    IntegerCase{std::string(251, ' ') + "12345", kInvalid}));

}  // namespace
}  // namespace arflow
