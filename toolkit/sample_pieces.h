#pragma once

// A sample file scanned on several cores. Converting a value depends on its
// token alone, so the file can be read a window at a time, each window cut
// into pieces after blanks (no token and no CR LF spans two pieces), and the
// pieces scanned at once. A piece is first scanned as if a row began at its
// start, as it does in a file of one row per line; where the piece before it
// left a row unfinished, or the rest of a line still to skip, it is scanned
// again from that state, so the values, the stop and the line numbers are
// always those of one scan from the start of the file.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/containers.h"
#include "toolkit/file_descriptor.h"
#include "toolkit/real.h"
#include "toolkit/sample_scanner.h"

namespace arflow {

// How far a row has got where a piece begins or ends.
struct RowState {
  int32_t column = 0;     // values of the row already read
  bool skipping = false;  // the rest of the row's line is still to skip
  bool operator==(const RowState&) const = default;
};

// One piece scanned from its RowState at the start.
struct PieceScan {
  std::vector<real> values;  // in file order, when they are kept
  // With PieceRule::keep_rows, while the lines hold rows: the values as rows
  // of line_values, each its own block, made on the scanning thread; the
  // last may be partly filled. A taker may move them out.
  std::vector<PVector> rows;
  int64_t value_count = 0;
  // The piece's bytes ran out before the data ended: the scan goes on in the
  // next piece from `end`.
  bool ran_out = false;
  RowState end;
  // Otherwise the scan stopped here: the data ended or a token is not a
  // number, with the line counted from the start of the file; or a value
  // raised `fault` (an overflow), after value_count values.
  SampleScanner::Stop stop;
  std::exception_ptr fault;
  // Line ends in the piece, when it ran out.
  int64_t lines = 0;
  // With PieceRule::line_values: whether every line of the piece holds none
  // or that many values, but for the line on which the scan stopped, which
  // may hold fewer; a piece that ends within a line doesn't.
  bool lines_hold_rows = false;
};

// How a piece is scanned.
struct PieceRule {
  // This many values make a row, after which the rest of the line is
  // skipped; 0 reads the values without rows.
  int32_t row_length = 0;
  // Whether the values are kept in PieceScan::values.
  bool keep_values = false;
  // Without rows: the values a line must hold for lines_hold_rows; 0 for no
  // check.
  int32_t line_values = 0;
  // With line_values: whether the values are kept in PieceScan::rows.
  bool keep_rows = false;
};

struct PieceLayout {
  std::size_t piece_bytes = std::size_t{1} << 20;
  int32_t threads = 1;
};

// The scan of ScanInPieces a window of pieces at a time, for a reader that
// takes the values as it needs them (SampleStream).
class PiecedFileScan {
 public:
  // The file is scanned from where it stands, as from its start.
  PiecedFileScan(FileDescriptor& file, const PieceRule& rule, const PieceLayout& layout);
  PiecedFileScan(const PiecedFileScan&) = delete;
  PiecedFileScan& operator=(const PiecedFileScan&) = delete;

  // Scans the next window of pieces and gives them to take() in file order.
  // Returns 0 or an error number, as ScanInPieces.
  int Next(const std::function<bool(PieceScan&)>& take);
  // Whether the scan has ended: the data ended or stopped, or take returned
  // false.
  bool finished() const { return finished_; }

 private:
  FileDescriptor& file_;
  PieceRule rule_;
  int32_t threads_;
  std::size_t piece_bytes_;
  std::vector<unsigned char> buffer_;
  std::size_t largest_window_;
  std::vector<PieceScan> scans_;
  std::size_t held_ = 0;  // the bytes carried from the last window, then those read after them
  bool at_end_ = false;
  bool finished_ = false;
  int byte_before_ = -1;
  int64_t lines_before_ = 0;
  RowState row_;
};

// Scans the open file from its start in pieces of about layout.piece_bytes,
// up to layout.threads at once, each by the rule. The pieces' scans go to
// take() in file order; take returns false to stop.
//
// Returns 0, or an error number: that of a read that failed, or EFBIG for a
// token longer than eight windows (64 MB on two cores), which one pass holds
// a buffer at a time. Take has then been given only pieces that lie wholly
// before that place; a caller reads the file again in one pass.
int ScanInPieces(FileDescriptor& file, const PieceRule& rule, const PieceLayout& layout,
                 const std::function<bool(PieceScan&)>& take);

// Whether a file is worth reading in pieces on this many threads: a regular
// file of several pieces' bytes. Pipes and devices are read in one pass.
bool WorthReadingInPieces(const std::string& path, const PieceLayout& layout);

}  // namespace arflow
