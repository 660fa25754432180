#pragma once

// The sample reader: loads the samples of a sample file into a matrix.

#include <cstdint>
#include <string>

#include "toolkit/containers.h"
#include "toolkit/sample_pieces.h"
#include "toolkit/sample_scanner.h"

namespace arflow {

// Creates X with Create1(NR, NC, X) (with NR = 0, X stays as it was), opens FN
// under its whole path, and reads X.NR rows of X.NC values: value J of row I
// is the J-th value from the start of the row, which may run over several
// lines; after the last value of a row the rest of its line is skipped. Rows
// beyond X.NR are not read. The format is that of SampleScanner.
//
// Returns true when every row was read. Returns false, with X released, when
// the file cannot be opened or read, a token is not a number, or the data
// ends before the last value; then, when why is given, *why tells where and
// why, for example
//   line 1: "ch1" is not a number
//   line 3: the file ends before row 3, column 2
//   can't open "x.txt": No such file or directory
// A value beyond the range of real raises FloatingPointFault (overflow),
// which is not caught: the file is closed and X stays created, the cell of
// that value and the cells after it undefined.
//
// A large file is read in pieces on every core the thread limit allows, with
// the same values, result and message.
bool ReadTxt1(int32_t NR, int32_t NC, const std::string& FN, Matrix& X, std::string* why = nullptr);

// ReadTxt1 in pieces of the given layout, whatever the file's size.
bool ReadTxt1InPieces(int32_t NR, int32_t NC, const std::string& FN, Matrix& X, std::string* why,
                      const PieceLayout& layout);

// The rows of a sample file read in one pass, a piece at a time, with
// ReadTxt1's values and refusals, so that a long file need not be held whole.
class SampleRowReader {
 public:
  // Opens FN for rows of NC values; a file that can't be opened is refused by
  // the first ReadRows.
  SampleRowReader(const std::string& FN, int32_t NC);

  // Creates X with Create1(NR, NC, X) and reads the next NR rows into it, as
  // ReadTxt1 reads them. False, with X released and *why (when given) as
  // ReadTxt1 tells it, the rows counted from the file's first; then every
  // later call refuses the same.
  bool ReadRows(int32_t NR, Matrix& X, std::string* why = nullptr);

 private:
  std::string file_;
  int32_t columns_;
  SampleScanner scanner_;
  int64_t rows_read_ = 0;
  std::string refusal_;
};

}  // namespace arflow
