#pragma once

// Counts of the values of a sample file, with where a count stopped short.

#include <cstdint>
#include <string>

#include "toolkit/containers.h"
#include "toolkit/sample_pieces.h"

namespace arflow {

struct ValueCount {
  int32_t values = 0;
  // A token that is not a number stopped the count before the data ended
  // (a remark after the values, a header, commas); `where` then tells the
  // user, as in: line 1: "#" is not a number
  bool stopped_at_text = false;
  int64_t line = 0;
  std::string where;
  bool token_has_comma = false;  // the stopping token, as in values separated by commas
};

// The values from the start of the file FN until the data ends, a token is
// not a number or a read fails (the format of SampleScanner); at most
// 2147483647, and none when the file cannot be opened. A value beyond the
// range of real raises FloatingPointFault (overflow).
// A large file is counted in pieces on every core the thread limit allows.
ValueCount CountValues(const std::string& FN);

// CountValues in pieces of the given layout, whatever the file's size.
ValueCount CountValuesInPieces(const std::string& FN, const PieceLayout& layout);

// CountValues and, where a count and then a read would take two passes over
// a file, the samples from the same pass: when every line before the
// count's end holds none or NC values (the last may hold fewer), X, which is
// empty, gets the count / NC rows of NC values that ReadTxt1 would read.
// A regular file too small to share among cores is counted on the calling
// thread in the same way. Otherwise, and for a pipe or a device, X stays
// empty.
ValueCount CountValuesAndRows(const std::string& FN, int32_t NC, Matrix& X);

// CountValuesAndRows in pieces of the given layout, whatever the file's size.
ValueCount CountValuesAndRowsInPieces(const std::string& FN, int32_t NC, Matrix& X, const PieceLayout& layout);

// The values on the first line that holds a token, up to the first token
// that is not a number; a file of blanks holds none.
ValueCount CountFirstLineValues(const std::string& FN);

}  // namespace arflow
