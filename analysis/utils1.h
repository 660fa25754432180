#pragma once

// Utilities of the run preparation: the value counter of the sample file.

#include <cstdint>
#include <string>

namespace arflow {

// The number of values in the sample file FN, read from its start until the
// data ends, a token is not a number or a read fails (the format of
// SampleScanner); at most 2147483647, and 0 when the file cannot be opened. A
// value beyond the range of real raises FloatingPointFault (overflow), which
// is not caught; the file is closed.
int32_t TxtNNS(const std::string& FN);

}  // namespace arflow
