#include "toolkit/sample_pieces.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "toolkit/floating_point_faults.h"
#include "toolkit/parallel_for.h"

namespace arflow {

namespace {

// A piece may end after byte i when that ends a line: an LF, or a CR that
// no LF follows. Cutting between CR and LF would count the line end twice.
bool LineEndsAfter(const unsigned char* bytes, std::size_t i, std::size_t held) {
  return bytes[i] == '\n' || (bytes[i] == '\r' && i + 1 < held && bytes[i + 1] != '\n');
}

// Failing a line end, after any blank but a CR: no token spans the cut.
bool BlankEndsAfter(const unsigned char* bytes, std::size_t i) { return bytes[i] <= ' ' && bytes[i] != '\r'; }

// The last place in (from, to] where a piece may end, preferring a line end,
// where a row is most likely to begin; `from` when there is none.
std::size_t LastCut(const unsigned char* bytes, std::size_t from, std::size_t to, std::size_t held) {
  for (std::size_t end = to; end > from; --end)
    if (LineEndsAfter(bytes, end - 1, held)) return end;
  for (std::size_t end = to; end > from; --end)
    if (BlankEndsAfter(bytes, end - 1)) return end;
  return from;
}

struct Piece {
  std::size_t begin;
  std::size_t end;
};

// A window grows to hold a token longer than it, up to this many times its
// size (64 MB on two cores); a longer token is left to one pass, which holds
// it a buffer at a time.
constexpr std::size_t kWindowGrowth = 8;

// Pieces in a window for each thread: the threads take them one after
// another, so that one slow piece doesn't leave the others waiting, and the
// threads start once for several pieces.
constexpr int32_t kPiecesPerThread = 4;

// The values on each line, against the count that makes a row.
class LineCheck {
 public:
  explicit LineCheck(int32_t line_values) : line_values_(line_values) {}

  void Value(int64_t line) {
    if (line != line_) {
      Complete();
      line_ = line;
      on_line_ = 0;
    }
    ++on_line_;
  }
  // The last line with values is whole: the piece ran out at a line end.
  bool HoldRowsToALineEnd() {
    Complete();
    return holds_rows_;
  }
  // The scan stopped on stop_line, which may hold a part of a row.
  bool HoldRowsToAStopOn(int64_t stop_line) {
    if (line_ == stop_line) return holds_rows_ && on_line_ <= line_values_;
    return HoldRowsToALineEnd();
  }
  // No line so far has held other than none or line_values values.
  bool holds_rows() const { return holds_rows_; }

 private:
  void Complete() {
    if (on_line_ != 0 && on_line_ != line_values_) holds_rows_ = false;
  }

  int32_t line_values_;
  int64_t line_ = 0;
  int32_t on_line_ = 0;
  bool holds_rows_ = true;
};

// The values as rows of `length`, while the lines hold rows: the rows' blocks
// are made where the values are scanned, so that their allocation and first
// touch are shared among the threads too.
class RowsOfLines {
 public:
  RowsOfLines(int32_t length, std::vector<PVector>& rows) : length_(length), rows_(rows) {}

  void Add(real value, bool lines_hold_rows) {
    if (!lines_hold_rows) {
      std::vector<PVector>().swap(rows_);
      return;
    }
    if (column_ == 0) rows_.emplace_back().Allocate(length_);
    rows_.back()[++column_] = value;
    if (column_ == length_) column_ = 0;
  }

 private:
  int32_t length_;
  std::vector<PVector>& rows_;
  int32_t column_ = 0;
};

void ScanPiece(const unsigned char* begin, const unsigned char* end, int byte_before, bool ends_file,
               const PieceRule& rule, RowState start, PieceScan& scan) {
  scan.values.clear();
  scan.rows.clear();
  scan.value_count = 0;
  scan.ran_out = false;
  scan.fault = nullptr;
  SampleScanner scanner(begin, end, 1, byte_before);
  LineCheck lines(rule.line_values);
  RowsOfLines rows(rule.line_values, scan.rows);
  ClearFloatingPointFaults();
  RowState row = start;
  SampleScanner::Outcome outcome = SampleScanner::Outcome::kDataEnded;
  try {
    if (row.skipping) row.skipping = !scanner.SkipRestOfLine();
    real value;
    while (!row.skipping) {
      outcome = scanner.ReadValue(value);
      if (outcome != SampleScanner::Outcome::kValue) break;
      if (rule.keep_values) scan.values.push_back(value);
      ++scan.value_count;
      if (rule.line_values > 0) lines.Value(scanner.line());
      if (rule.keep_rows) rows.Add(value, lines.holds_rows());
      if (rule.row_length > 0 && ++row.column == rule.row_length) {
        row.column = 0;
        row.skipping = !scanner.SkipRestOfLine();
      }
    }
    // A skip that ran to the end of the bytes leaves nothing more to read.
    if (row.skipping) outcome = scanner.ReadValue(value);
  } catch (...) {
    scan.fault = std::current_exception();
    return;
  }
  if (outcome == SampleScanner::Outcome::kDataEnded && !scanner.ended_at_ctrl_z() && !ends_file) {
    scan.ran_out = true;
    scan.end = row;
    scan.lines = scanner.line() - 1;
    scan.lines_hold_rows = rule.line_values > 0 && begin < end && (end[-1] == '\n' || end[-1] == '\r') &&
                           lines.HoldRowsToALineEnd();
    return;
  }
  scan.stop = scanner.StopOf(outcome);
  scan.lines_hold_rows = rule.line_values > 0 && lines.HoldRowsToAStopOn(scan.stop.line);
}

}  // namespace

PiecedFileScan::PiecedFileScan(FileDescriptor& file, const PieceRule& rule, const PieceLayout& layout)
    : file_(file),
      rule_(rule),
      threads_(std::max(1, layout.threads)),
      piece_bytes_(std::max<std::size_t>(1, layout.piece_bytes)),
      buffer_(piece_bytes_ * static_cast<std::size_t>(threads_ * kPiecesPerThread)),
      largest_window_(kWindowGrowth * buffer_.size()),
      scans_(static_cast<std::size_t>(threads_ * kPiecesPerThread)) {}

int PiecedFileScan::Next(const std::function<bool(PieceScan&)>& take) {
  if (finished_) return 0;
  for (;;) {
    while (!at_end_ && held_ < buffer_.size()) {
      const ssize_t got = file_.Read(buffer_.data() + held_, buffer_.size() - held_);
      if (got < 0) return errno;
      if (got == 0) {
        at_end_ = true;
      } else {
        held_ += static_cast<std::size_t>(got);
      }
    }
    const unsigned char* bytes = buffer_.data();
    const std::size_t window = at_end_ ? held_ : LastCut(bytes, 0, held_, held_);
    if (window == 0 && !at_end_) {
      // Not one blank in the whole window: a token longer than it.
      if (buffer_.size() >= largest_window_) return EFBIG;
      buffer_.resize(2 * buffer_.size());
      continue;
    }

    std::vector<Piece> pieces;
    std::size_t begin = 0;
    for (std::size_t target = piece_bytes_; target < window; target += piece_bytes_) {
      const std::size_t cut = LastCut(bytes, begin, target, held_);
      if (cut > begin) {
        pieces.push_back({begin, cut});
        begin = cut;
      }
    }
    pieces.push_back({begin, window});
    // A window grown for a long token holds more pieces.
    if (scans_.size() < pieces.size()) scans_.resize(pieces.size());
    const auto count = static_cast<int32_t>(pieces.size());
    auto scan_piece = [&](int32_t k, RowState start) {
      const Piece& piece = pieces[k];
      const int before = piece.begin > 0 ? bytes[piece.begin - 1] : byte_before_;
      ScanPiece(bytes + piece.begin, bytes + piece.end, before, at_end_ && k + 1 == count, rule_, start, scans_[k]);
    };
    // The first piece starts where the last window left off; the others as
    // if a row began with them.
    ParallelFor(count, [&](int32_t k) { scan_piece(k, k == 0 ? row_ : RowState{}); }, threads_);
    for (int32_t k = 0; k < count; ++k) {
      if (k > 0 && row_ != RowState{}) scan_piece(k, row_);
      PieceScan& scan = scans_[k];
      if (!scan.ran_out && !scan.fault) scan.stop.line += lines_before_;
      if (!take(scan) || !scan.ran_out) {
        finished_ = true;
        return 0;
      }
      lines_before_ += scan.lines;
      row_ = scan.end;
    }
    if (at_end_) {
      finished_ = true;
      return 0;
    }
    byte_before_ = bytes[window - 1];
    std::memmove(buffer_.data(), buffer_.data() + window, held_ - window);
    held_ -= window;
    return 0;
  }
}

int ScanInPieces(FileDescriptor& file, const PieceRule& rule, const PieceLayout& layout,
                 const std::function<bool(PieceScan&)>& take) {
  PiecedFileScan scan(file, rule, layout);
  while (!scan.finished()) {
    if (const int error = scan.Next(take); error != 0) return error;
  }
  return 0;
}

bool WorthReadingInPieces(const std::string& path, const PieceLayout& layout) {
  struct stat status;
  if (layout.threads < 2 || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  return static_cast<std::size_t>(status.st_size) >= 2 * layout.piece_bytes;
}

}  // namespace arflow
