#pragma once

// The sample reader: loads the samples of a sample file into a matrix.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// SampleRowReader's rows of a large file scanned in pieces on several cores,
// a window of pieces at a time (PiecedFileScan): the same values, refusals
// and faults. At most max_rows rows are read in all, and no value after
// them is looked at, as ReadTxt1 reads none beyond its rows.
class PiecedRowReader {
 public:
  PiecedRowReader(const std::string& FN, int32_t NC, int64_t max_rows, const PieceLayout& layout);
  ~PiecedRowReader();
  PiecedRowReader(const PiecedRowReader&) = delete;
  PiecedRowReader& operator=(const PiecedRowReader&) = delete;

  // As SampleRowReader::ReadRows; NR rows past max_rows in all are refused
  // with std::logic_error.
  bool ReadRows(int32_t NR, Matrix& X, std::string* why = nullptr);

 private:
  // Scans the next window of pieces into values_; false once the scan has
  // failed (a read error, a token too long for a window).
  bool ScanMore();

  std::string file_;
  int32_t columns_;
  int64_t max_values_;
  PieceLayout layout_;
  FileDescriptor descriptor_;
  std::unique_ptr<PiecedFileScan> scan_;
  // Values scanned and not yet handed out, from values_[next_].
  std::vector<real> values_;
  std::size_t next_ = 0;
  int64_t values_scanned_ = 0;
  int64_t rows_read_ = 0;
  // Where the scan ended before max_rows rows: a stop, or an overflow.
  std::optional<SampleScanner::Stop> stop_;
  std::exception_ptr fault_;
  std::string refusal_;
  // After a failed scan, or a file that can't be opened: one pass from the
  // rows read so far, which says what failed as a reader without pieces.
  std::unique_ptr<SampleRowReader> one_pass_;
};

}  // namespace arflow
