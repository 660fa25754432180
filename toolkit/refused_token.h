#pragma once

// How a message shows a token of the sample file that is not a number.

#include "toolkit/sample_scanner.h"

#include <cstdint>
#include <string>

namespace arflow {

// The token that scanner refused, in double quotes, followed by " is not a
// number" and, where the token tells why, a hint: a comma in it means values
// separated by commas, a UTF-8 byte-order mark at the start of the file
// (first_token) means a text editor's mark. For example
//   "1.0,2.0" is not a number (values are separated by blanks; for CSV files use .csv)
std::string NotANumberText(const SampleScanner& scanner, bool first_token);
// The same for a token kept elsewhere: its first bytes and its length.
std::string NotANumberText(const std::string& head, int64_t length, bool first_token);

}  // namespace arflow
