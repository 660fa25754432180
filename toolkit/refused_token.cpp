#include "toolkit/refused_token.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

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

}  // namespace

std::string NotANumberText(const SampleScanner::Stop& stop, bool first_token) {
  const std::string& head = stop.token;
  std::string text = QuotedToken(head, stop.token_length) + " is not a number";
  if (first_token && head.starts_with("\xEF\xBB\xBF")) {
    text += " (the file begins with a UTF-8 byte-order mark)";
  } else if (head.find(',') != std::string::npos) {
    text += " (values are separated by blanks; for CSV files use .csv)";
  }
  return text;
}

}  // namespace arflow
