/*
 * Reads a whole result file into memory, checks that every line ends with CR LF, and keeps the
 * lines without those two bytes. ValueFieldCursor then reads a line's fixed-width value fields one
 * after another. Every error names the path and, when known, a one-based line and column. The
 * cursor reports through its file's Fail, so its messages are located in the same way.
 */
#include "analysis/results/result_file_lines.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <utility>

#include "toolkit/result_batch.h"

namespace arflow {

namespace {

std::string Locate(const std::string& path, int32_t line, int32_t column) {
  std::string where = path;
  if (line > 0) where += ", line " + std::to_string(line);
  if (column > 0) where += ", column " + std::to_string(column);
  return where;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::size_t kValueTextWidth = 15;

}  // namespace

ResultFileError::ResultFileError(const std::string& path, int32_t line, int32_t column, const std::string& what)
    : std::runtime_error(Locate(path, line, column) + ": " + what), line_(line), column_(column) {}

std::string DescribeCharacter(char c) {
  switch (c) {
    case '\r':
      return "CR";
    case '\n':
      return "LF";
    case '\t':
      return "TAB";
    default:
      break;
  }
  const auto byte = static_cast<unsigned char>(c);
  // Control bytes and bytes outside ASCII are shown by value; byte 200 becomes "byte 0xC8".
  if (byte < 32 || byte >= 127) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "byte 0x%02X", static_cast<unsigned>(byte));
    return hex;
  }
  return std::string("\"") + c + "\"";
}

ResultFileLines::ResultFileLines(std::string path) : path_(std::move(path)) {
  // A run that reads back its own results before they are in place reads
  // them from where they wait.
  const std::string source = ReadablePath(path_);
  std::error_code ignored;
  if (std::filesystem::is_directory(source, ignored)) throw ResultFileError(path_, 0, 0, "is a folder, not a file");
  std::ifstream in(source, std::ios::binary);
  if (!in) throw ResultFileError(path_, 0, 0, std::string("can't open the file: ") + std::strerror(errno));
  // In one read: a table of many series and frequencies runs to a hundred megabytes.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  // tellg gives -1 when it fails.
  if (size < 0 || !in) throw ResultFileError(path_, 0, 0, "can't read the file");
  text_.resize(static_cast<std::size_t>(size));
  if (!in.read(text_.data(), size)) throw ResultFileError(path_, 0, 0, "can't read the file");

  std::size_t start = 0;
  while (start < text_.size()) {
    const std::size_t lf = text_.find('\n', start);
    // This is one-based, because lines_ holds only the lines before this one.
    const auto number = static_cast<int32_t>(lines_.size()) + 1;
    if (lf == std::string::npos) {
      // The column is one past the last character, so an unended "ab" is reported at column 3.
      Fail(number, static_cast<int32_t>(text_.size() - start) + 1,
           "the last line doesn't end with CR LF, as every line of a result file does");
    }
    // lf == start, a line that is a bare LF, is tested first, so that text_[lf - 1] is never read
    // before the line's start.
    if (lf == start || text_[lf - 1] != '\r') {
      Fail(number, static_cast<int32_t>(lf - start) + 1,
           "the line ends with LF alone; every line of a result file ends with CR LF");
    }
    lines_.emplace_back(text_.data() + start, lf - 1 - start);
    start = lf + 1;
  }
}

void ResultFileLines::Fail(int32_t line, int32_t column, const std::string& what) const {
  throw ResultFileError(path_, line, column, what);
}

ValueFieldCursor::ValueFieldCursor(const ResultFileLines& file, int32_t line)
    : file_(file), line_(line), text_(file.line(line)) {}

void ValueFieldCursor::Fail(std::size_t position, const std::string& what) const {
  file_.Fail(line_, static_cast<int32_t>(position) + 1, what);
}

void ValueFieldCursor::Expect(std::size_t position, bool ok, const char* expected) const {
  if (position >= text_.size()) Fail(position, std::string("expected ") + expected + ", but the line ends");
  if (!ok) Fail(position, std::string("expected ") + expected + ", found " + DescribeCharacter(text_[position]));
}

real ValueFieldCursor::Next() {
  const auto at = [this](std::size_t i) { return i < text_.size() ? text_[i] : '\0'; };
  const std::size_t field = position_;
  // Each field is a blank followed by 15 characters of value, or 16 in the one rounding case
  // below.
  Expect(field, at(field) == ' ', "the blank that starts a value field");
  const std::size_t value = field + 1;

  // Infinities and NaNs stand right-aligned in 15 characters.
  if (at(value) == ' ' && at(value + 1) == ' ') {
    std::size_t word = value;
    while (at(word) == ' ') ++word;
    real result = 0;
    // Eleven blanks plus "+Inf" fill the 15 characters; "Nan" needs twelve blanks.
    if (word == value + 11 && text_.substr(word, 4) == "+Inf") {
      result = std::numeric_limits<real>::infinity();
    } else if (word == value + 11 && text_.substr(word, 4) == "-Inf") {
      result = -std::numeric_limits<real>::infinity();
    } else if (word == value + 12 && text_.substr(word, 3) == "Nan") {
      result = std::numeric_limits<real>::quiet_NaN();
    } else {
      Fail(word, "expected a number, or \"+Inf\", \"-Inf\" or \"Nan\" right-aligned in 15 characters");
    }
    position_ = value + kValueTextWidth;
    return result;
  }

  // The form is sign, digit, ".", seven digits, "E", sign and three digits, as in
  // "-1.2345678E+003", which is 15 characters ending at value + 15.
  Expect(value, at(value) == ' ' || at(value) == '-', "a blank or \"-\" for the sign of a value");
  Expect(value + 1, IsDigit(at(value + 1)), "a digit");
  Expect(value + 2, at(value + 2) == '.', "\".\"");
  std::size_t p = value + 3;
  for (; p < value + 10; ++p) Expect(p, IsDigit(at(p)), "a digit");
  if (IsDigit(at(p))) {
    // The one 16-character form: rounding carried into a new leading digit.
    if (text_.substr(value + 1, 10) != "1.00000000")
      Fail(value + 1, "a mantissa of nine digits is only ever 1.00000000");
    ++p;
  }
  Expect(p, at(p) == 'E', "\"E\" after the seven digits of the mantissa");
  Expect(p + 1, at(p + 1) == '+' || at(p + 1) == '-', "\"+\" or \"-\" for the sign of the exponent");
  for (std::size_t e = p + 2; e < p + 5; ++e) Expect(e, IsDigit(at(e)), "a digit of the three-digit exponent");
  const std::size_t end = p + 5;

  // from_chars accepts no leading blank or "+", so a blank sign is skipped and a "-" is kept.
  const char* first = text_.data() + (at(value) == '-' ? value : value + 1);
  real result = 0;
  const auto [ptr, ec] = std::from_chars(first, text_.data() + end, result);
  // Three exponent digits allow values beyond a double, such as 1.0000000E+999, which from_chars
  // reports as out of range.
  if (ec != std::errc() || ptr != text_.data() + end)
    Fail(value, "the value " + std::string(text_.substr(value, end - value)) + " is outside the range of doubles");
  position_ = end;
  return result;
}

}  // namespace arflow
