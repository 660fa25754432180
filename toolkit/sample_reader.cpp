#include "toolkit/sample_reader.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "toolkit/file_error.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/sample_scanner.h"

namespace arflow {

namespace {

// The token in double quotes, as printable ASCII: quotes, backslashes and
// bytes outside 33 to 126 escaped, a long token cut with its length added.
std::string QuotedToken(std::string_view head, int64_t length) {
  std::string text = "\"";
  for (const char byte : head) {
    const auto c = static_cast<unsigned char>(byte);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += byte;
    } else if (c > ' ' && c < 127) {
      text += byte;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      text += escaped;
    }
  }
  if (length > static_cast<int64_t>(head.size())) {
    text += "...\" (" + std::to_string(length) + " bytes)";
  } else {
    text += '"';
  }
  return text;
}

std::string WhereItStopped(const SampleScanner& scanner, SampleScanner::Outcome outcome,
                           const std::string& path, int32_t row, int32_t column) {
  if (outcome == SampleScanner::Outcome::kReadFailed) {
    return FileProblem("read", path, scanner.read_error());
  }
  std::string text = "line " + std::to_string(scanner.stop_line()) + ": ";
  if (outcome == SampleScanner::Outcome::kNotANumber) {
    text += QuotedToken(scanner.refused_token(), scanner.refused_token_length()) + " is not a number";
    if (row == 1 && column == 1 && scanner.refused_token().starts_with("\xEF\xBB\xBF")) {
      text += " (the file begins with a UTF-8 byte-order mark)";
    }
    return text;
  }
  text += scanner.ended_at_ctrl_z() ? "a Ctrl-Z byte (26) ends the data" : "the file ends";
  text += " before row " + std::to_string(row) + ", column " + std::to_string(column);
  return text;
}

bool Refuse(Matrix& X, std::string* why, std::string reason) {
  Destroy1(X);
  if (why != nullptr) *why = std::move(reason);
  return false;
}

}  // namespace

bool ReadTxt1(int32_t NR, int32_t NC, const std::string& FN, Matrix& X, std::string* why) {
  Create1(NR, NC, X);
  SampleScanner scanner;
  if (const int error = scanner.Open(FN); error != 0) return Refuse(X, why, FileProblem("open", FN, error));
  ClearFloatingPointFaults();
  for (int32_t i = 1; i <= X.NR; ++i) {
    for (int32_t j = 1; j <= X.NC; ++j) {
      const SampleScanner::Outcome outcome = scanner.ReadValue(X[i][j]);
      if (outcome != SampleScanner::Outcome::kValue) {
        return Refuse(X, why, WhereItStopped(scanner, outcome, FN, i, j));
      }
    }
    scanner.SkipRestOfLine();
  }
  if (scanner.read_error() != 0) return Refuse(X, why, FileProblem("read", FN, scanner.read_error()));
  return true;
}

}  // namespace arflow
