#include "analysis/exact/value_count.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "toolkit/file_descriptor.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/parallel_for.h"
#include "toolkit/refused_token.h"
#include "toolkit/sample_pieces.h"
#include "toolkit/sample_scanner.h"

namespace arflow {
namespace {

void NoteRefusedToken(const SampleScanner::Stop& stop, ValueCount& count) {
  count.stopped_at_text = true;
  count.line = stop.line;
  count.token_has_comma = stop.token.find(',') != std::string::npos;
  count.where = "line " + std::to_string(stop.line) + ": " + NotANumberText(stop, count.values == 0);
}

constexpr int32_t kMostValues = std::numeric_limits<int32_t>::max();

// The pieces in which one thread scans a small file: as many as a thread
// takes in a window of ScanInPieces, so that one window holds the file.
constexpr std::size_t kPiecesOfASmallFile = 4;

ValueCount CountInOnePass(const std::string& FN) {
  ValueCount count;
  SampleScanner scanner;
  if (scanner.Open(FN) != 0) return count;
  ClearFloatingPointFaults();
  real value;
  while (count.values < kMostValues) {
    const SampleScanner::Outcome outcome = scanner.ReadValue(value);
    if (outcome == SampleScanner::Outcome::kNotANumber) NoteRefusedToken(scanner.StopOf(outcome), count);
    if (outcome != SampleScanner::Outcome::kValue) break;
    ++count.values;
  }
  return count;
}

// The counted values, row_length at a time, while every piece's lines hold
// one row each: then they are the rows that ReadTxt1 would read.
class CountedRows {
 public:
  explicit CountedRows(int32_t row_length) : row_length_(row_length) {}

  int32_t row_length() const { return row_length_; }

  // The whole rows among the first `counted` values of the scan. A piece
  // before whose lines all held rows ended at a line end, so this one's rows
  // begin with its first value; a part of a row can only end the count.
  void Take(PieceScan& scan, int64_t counted) {
    if (!whole_) return;
    if (!scan.lines_hold_rows || ended_in_a_row_) {
      Discard();
      return;
    }
    const auto whole_rows = static_cast<std::size_t>(counted / row_length_);
    std::move(scan.rows.begin(), scan.rows.begin() + static_cast<std::ptrdiff_t>(whole_rows), std::back_inserter(rows_));
    ended_in_a_row_ = counted % row_length_ != 0;
  }

  // The count will come from another pass.
  void Discard() {
    whole_ = false;
    std::vector<PVector>().swap(rows_);
  }

  // The whole rows into X, which is empty, when every line held one.
  void MoveInto(Matrix& X) {
    if (!whole_ || rows_.empty()) return;
    X.M.Allocate(static_cast<int32_t>(rows_.size()));
    for (std::size_t i = 0; i < rows_.size(); ++i) X.M[static_cast<int32_t>(i) + 1] = std::move(rows_[i]);
    X.NR = static_cast<int32_t>(rows_.size());
    X.NC = row_length_;
  }

 private:
  int32_t row_length_;
  bool whole_ = true;
  std::vector<PVector> rows_;
  bool ended_in_a_row_ = false;
};

ValueCount CountInPieces(const std::string& FN, const PieceLayout& layout, CountedRows* rows) {
  ValueCount count;
  FileDescriptor file;
  if (file.OpenForReading(FN) != 0) return count;
  const PieceRule rule{.line_values = rows != nullptr ? rows->row_length() : 0, .keep_rows = rows != nullptr};
  const int read_error = ScanInPieces(file, rule, layout, [&](PieceScan& scan) {
    if (rows != nullptr) rows->Take(scan, std::min<int64_t>(scan.value_count, kMostValues - count.values));
    if (scan.value_count >= kMostValues - count.values) {
      count.values = kMostValues;
      return false;
    }
    count.values += static_cast<int32_t>(scan.value_count);
    if (scan.fault) std::rethrow_exception(scan.fault);
    if (!scan.ran_out && scan.stop.outcome == SampleScanner::Outcome::kNotANumber) NoteRefusedToken(scan.stop, count);
    return scan.ran_out;
  });
  // A count stops at a failed read, which one pass finds where it struck; a
  // token too long for a window is counted in one pass too.
  if (read_error != 0) {
    if (rows != nullptr) rows->Discard();
    return CountInOnePass(FN);
  }
  return count;
}

}  // namespace

ValueCount CountValues(const std::string& FN) {
  const PieceLayout layout{.threads = ThreadLimit()};
  if (WorthReadingInPieces(FN, layout)) return CountValuesInPieces(FN, layout);
  return CountInOnePass(FN);
}

ValueCount CountValuesInPieces(const std::string& FN, const PieceLayout& layout) {
  return CountInPieces(FN, layout, nullptr);
}

ValueCount CountValuesAndRows(const std::string& FN, int32_t NC, Matrix& X) {
  const PieceLayout layout{.threads = ThreadLimit()};
  if (WorthReadingInPieces(FN, layout)) return CountValuesAndRowsInPieces(FN, NC, X, layout);
  // A smaller file is counted on the calling thread, in pieces that together
  // hold it whole, so that its rows come from the count too: a run of many
  // small files (trials) then reads each of them once.
  struct stat status;
  if (::stat(FN.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<std::size_t>(status.st_size) < 2 * layout.piece_bytes) {
    const std::size_t bytes = static_cast<std::size_t>(status.st_size);
    return CountValuesAndRowsInPieces(FN, NC, X, {.piece_bytes = bytes / kPiecesOfASmallFile + 1, .threads = 1});
  }
  return CountInOnePass(FN);
}

ValueCount CountValuesAndRowsInPieces(const std::string& FN, int32_t NC, Matrix& X, const PieceLayout& layout) {
  CountedRows rows(NC);
  const ValueCount count = CountInPieces(FN, layout, &rows);
  rows.MoveInto(X);
  return count;
}

ValueCount CountFirstLineValues(const std::string& FN) {
  ValueCount count;
  SampleScanner scanner;
  if (scanner.Open(FN) != 0) return count;
  ClearFloatingPointFaults();
  real value;
  int64_t first_line = 0;
  for (;;) {
    const SampleScanner::Outcome outcome = scanner.ReadValue(value);
    if (outcome == SampleScanner::Outcome::kNotANumber && (count.values == 0 || scanner.stop_line() == first_line)) {
      NoteRefusedToken(scanner.StopOf(outcome), count);
    }
    if (outcome != SampleScanner::Outcome::kValue) break;
    if (count.values == 0) first_line = scanner.line();
    if (scanner.line() != first_line) break;
    ++count.values;
  }
  return count;
}

}  // namespace arflow
