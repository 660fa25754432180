#include "toolkit/sample_scanner.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <limits>

#include "toolkit/decimal_scale.h"
#include "toolkit/floating_point_faults.h"

namespace arflow {

namespace {

constexpr int kCtrlZ = 26;
constexpr int64_t kExponentLimit = std::numeric_limits<int32_t>::max();

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// 10^0 .. 10^27, each exact in long double (5^27 < 2^64), and so the powers
// that ScaleByPowerOfTen forms by multiplying 1 by 10 again and again.
constexpr std::array<long double, 28> kExactPowersOfTen = [] {
  std::array<long double, 28> powers{};
  long double power = 1;
  for (long double& entry : powers) {
    entry = power;
    power *= 10;
  }
  return powers;
}();

// v scaled by 10^scale as ScaleByPowerOfTen scales it, the exact powers of
// ordinary numbers in line: the same operations on the same operands,
// without a call that passes and returns both through memory.
inline long double Scaled(long double v, int64_t scale) {
  if (scale >= 0 && scale < static_cast<int64_t>(kExactPowersOfTen.size())) {
    return scale == 0 ? v : v * kExactPowersOfTen[static_cast<std::size_t>(scale)];
  }
  if (scale < 0 && -scale < static_cast<int64_t>(kExactPowersOfTen.size())) {
    return v / kExactPowersOfTen[static_cast<std::size_t>(-scale)];
  }
  return ScaleByPowerOfTen(v, scale);
}

// The mantissa's digits gathered as v := v * 10 + d in long double. Every
// integer below 2^64 is exact in long double, so while v stays below that
// each step is exact and an integer sum gives the same bits; from there on
// each product and sum is rounded to long double.
class Mantissa {
 public:
  void Append(int digit) {
    if (exact_) {
      if (whole_ < kExactLimit) {
        whole_ = whole_ * 10 + static_cast<uint64_t>(digit);
        return;
      }
      value_ = static_cast<long double>(whole_);
      exact_ = false;
    }
    value_ = value_ * 10 + digit;
  }

  long double value() const { return exact_ ? static_cast<long double>(whole_) : value_; }

 private:
  // Below this, whole_ * 10 + 9 still fits in 64 bits.
  static constexpr uint64_t kExactLimit = (std::numeric_limits<uint64_t>::max() - 9) / 10 + 1;

  bool exact_ = true;
  uint64_t whole_ = 0;
  long double value_ = 0;
};

}  // namespace

SampleScanner::SampleScanner()
    : buffer_(std::make_unique_for_overwrite<unsigned char[]>(kBufferSize)),
      next_(buffer_.get()),
      end_(buffer_.get()) {}

SampleScanner::SampleScanner(const unsigned char* begin, const unsigned char* end, int64_t first_line,
                             int byte_before)
    : next_(begin),
      end_(end),
      at_end_of_file_(true),
      last_byte_(begin < end ? end[-1] : byte_before),
      line_(first_line) {}

int SampleScanner::Open(const std::string& path) { return file_.OpenForReading(path); }

int SampleScanner::Refill() {
  if (at_end_of_file_ || read_error_ != 0) return kNoByte;
  if (token_begin_ != nullptr) KeepTokenHead();
  if (end_ != buffer_.get()) last_byte_ = end_[-1];
  const ssize_t got = file_.Read(buffer_.get(), kBufferSize);
  next_ = buffer_.get();
  if (token_begin_ != nullptr) token_begin_ = next_;
  if (got <= 0) {
    end_ = next_;
    if (got < 0) {
      read_error_ = errno;
    } else {
      at_end_of_file_ = true;
    }
    return kNoByte;
  }
  end_ = next_ + got;
  return *next_;
}

void SampleScanner::KeepTokenHead() {
  const auto in_buffer = static_cast<std::size_t>(next_ - token_begin_);
  const std::size_t room = kKeptTokenBytes - std::min(kKeptTokenBytes, token_head_.size());
  token_head_.append(reinterpret_cast<const char*>(token_begin_), std::min(room, in_buffer));
  token_length_ += static_cast<int64_t>(in_buffer);
  token_begin_ = next_;
}

int SampleScanner::SkipBlanks() {
  for (int c = Peek();; c = Advance()) {
    if (c == kNoByte || c > ' ' || c == kCtrlZ) return c;
    if (c == '\r') {
      ++line_;
      after_cr_ = true;
    } else {
      if (c == '\n' && !after_cr_) ++line_;
      after_cr_ = false;
    }
  }
}

SampleScanner::Outcome SampleScanner::NoBytesLeft() {
  if (read_error_ != 0) return Outcome::kReadFailed;
  // A line end that closes the file belongs to the line it ends.
  stop_line_ = (last_byte_ == '\r' || last_byte_ == '\n') ? line_ - 1 : line_;
  return Outcome::kDataEnded;
}

SampleScanner::Outcome SampleScanner::ReadValue(real& value) {
  const int first = SkipBlanks();
  if (first == kNoByte) return NoBytesLeft();
  if (first == kCtrlZ) {
    stop_line_ = line_;
    ended_at_ctrl_z_ = true;
    return Outcome::kDataEnded;
  }
  after_cr_ = false;
  token_begin_ = next_;
  token_head_.clear();
  token_length_ = 0;

  if (ParseNumberInBuffer(value)) {
    token_begin_ = nullptr;
    if (std::isinf(value)) RaiseFloatingPointFaults();
    return Outcome::kValue;
  }
  long double a;
  const bool is_number = ParseNumber(a);
  if (read_error_ != 0) return Outcome::kReadFailed;
  if (!is_number) {
    int c = Peek();
    while (c > ' ') c = Advance();
    if (read_error_ != 0) return Outcome::kReadFailed;
    KeepTokenHead();
    token_begin_ = nullptr;
    stop_line_ = line_;
    return Outcome::kNotANumber;
  }
  token_begin_ = nullptr;
  value = static_cast<real>(a);
  // Only an overflow can raise a flag here, and an overflow always leaves an
  // infinity (no token is one), so the flags need testing only then.
  if (std::isinf(value)) RaiseFloatingPointFaults();
  return Outcome::kValue;
}

bool SampleScanner::ParseNumber(long double& a) {
  int c = Peek();
  const bool negative = c == '-';
  if (c == '+' || c == '-') c = Advance();

  Mantissa mantissa;
  int64_t integer_digits = 0;
  for (; IsDigit(c); c = Advance()) {
    mantissa.Append(c - '0');
    ++integer_digits;
  }
  int64_t fraction_digits = 0;
  if (c == '.') {
    for (c = Advance(); IsDigit(c); c = Advance()) {
      mantissa.Append(c - '0');
      ++fraction_digits;
    }
  }
  if (integer_digits + fraction_digits == 0) return false;

  int64_t exponent = 0;
  if (c == 'E' || c == 'e') {
    c = Advance();
    const bool negative_exponent = c == '-';
    if (c == '+' || c == '-') c = Advance();
    if (!IsDigit(c)) return false;
    for (; IsDigit(c); c = Advance()) {
      exponent = std::min(exponent * 10 + (c - '0'), kExponentLimit);
    }
    if (negative_exponent) exponent = -exponent;
  }
  // The syntax holds only if it took the whole token.
  if (c > ' ') return false;

  a = Scaled(negative ? -mantissa.value() : mantissa.value(), exponent - fraction_digits);
  return true;
}

bool SampleScanner::ParseNumberInBuffer(real& value) {
  // The token's end, unless the buffer ends first with more data to come.
  const unsigned char* const begin = next_;
  const unsigned char* end = begin;
  while (end < end_ && *end > ' ') ++end;
  if (end == end_ && !at_end_of_file_) return false;

  const unsigned char* p = begin;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  // Mantissa's arithmetic while it is exact: up to 19 digits.
  constexpr int64_t kExactDigits = 19;
  uint64_t whole = 0;
  const unsigned char* const first_digit = p;
  for (; p < end && IsDigit(*p); ++p) whole = whole * 10 + static_cast<uint64_t>(*p - '0');
  int64_t digits = p - first_digit;
  int64_t fraction_digits = 0;
  if (p < end && *p == '.') {
    const unsigned char* const first_fraction = ++p;
    for (; p < end && IsDigit(*p); ++p) whole = whole * 10 + static_cast<uint64_t>(*p - '0');
    fraction_digits = p - first_fraction;
    digits += fraction_digits;
  }
  if (digits == 0 || digits > kExactDigits) return false;

  int64_t exponent = 0;
  if (p < end && (*p == 'E' || *p == 'e')) {
    ++p;
    const bool negative_exponent = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-')) ++p;
    if (p == end || !IsDigit(*p)) return false;
    for (; p < end && IsDigit(*p); ++p) exponent = std::min(exponent * 10 + (*p - '0'), kExponentLimit);
    if (negative_exponent) exponent = -exponent;
  }
  if (p != end) return false;

  const auto v = static_cast<long double>(whole);
  value = static_cast<real>(Scaled(negative ? -v : v, exponent - fraction_digits));
  next_ = end;
  return true;
}

bool SampleScanner::SkipRestOfLine() {
  int c = Peek();
  while (c != kNoByte && c != '\r' && c != '\n' && c != kCtrlZ) c = Advance();
  if (c == '\r') {
    ++line_;
    if (Advance() == '\n') Advance();
  } else if (c == '\n') {
    ++line_;
    Advance();
  }
  after_cr_ = false;
  return c != kNoByte;
}

}  // namespace arflow
