#pragma once

// How a message shows a token of the sample file that is not a number.

#include "toolkit/sample_scanner.h"

#include <string>

namespace arflow {

// The token that a scan stopped at, in double quotes, followed by " is not a
// number" and, where the token tells why, a hint: a comma in it means values
// separated by commas, a UTF-8 byte-order mark at the start of the file
// (first_token) means a text editor's mark. For example
//   "1.0,2.0" is not a number (values are separated by blanks; for CSV files use .csv)
std::string NotANumberText(const SampleScanner::Stop& stop, bool first_token);

}  // namespace arflow
