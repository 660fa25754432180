#pragma once

// Reading the result files back: a file split into its CR LF lines, and the
// value fields of one line read one after another. Both refuse anything the
// writers would not have written, with the file, line and column of the fault.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/real.h"

namespace arflow {

// A result file that can't be read, or whose text is not what its writer
// writes. line() and column() are 1-based; 0 when they don't apply.
class ResultFileError : public std::runtime_error {
 public:
  ResultFileError(const std::string& path, int32_t line, int32_t column, const std::string& what);

  int32_t line() const { return line_; }
  int32_t column() const { return column_; }

 private:
  int32_t line_;
  int32_t column_;
};

// A whole result file in memory, split at its CR LF line ends. Construction
// throws ResultFileError when the file can't be opened or read, or when a
// line, the last one included, doesn't end with CR LF.
class ResultFileLines {
 public:
  explicit ResultFileLines(std::string path);

  const std::string& path() const { return path_; }
  int32_t count() const { return static_cast<int32_t>(lines_.size()); }
  // Line `number`, 1 to count(), without its CR LF.
  std::string_view line(int32_t number) const { return lines_[number - 1]; }

  [[noreturn]] void Fail(int32_t line, int32_t column, const std::string& what) const;

 private:
  std::string path_;
  std::string text_;
  std::vector<std::string_view> lines_;
};

// The value fields of one line, left to right. A field is one blank and a
// value text: 15 characters, sign, digit, ".", seven digits, "E", exponent
// sign and three digits; 16 characters only for the mantissa 1.00000000; or
// "+Inf", "-Inf", "Nan" right-aligned in 15.
class ValueFieldCursor {
 public:
  ValueFieldCursor(const ResultFileLines& file, int32_t line);

  bool AtEnd() const { return position_ == text_.size(); }
  // 1-based column of the next field's blank; one past the last character at the end.
  int32_t column() const { return static_cast<int32_t>(position_) + 1; }
  // The next field's value; the line must not be at its end. Throws
  // ResultFileError naming the line and the column of the first character
  // that doesn't belong.
  real Next();

 private:
  [[noreturn]] void Fail(std::size_t position, const std::string& what) const;
  void Expect(std::size_t position, bool ok, const char* expected) const;

  const ResultFileLines& file_;
  int32_t line_;
  std::string_view text_;
  std::size_t position_ = 0;
};

// A character as a message shows it: "x" in quotes, or CR, TAB, byte 0x..
std::string DescribeCharacter(char c);

}  // namespace arflow
