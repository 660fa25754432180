/*
 * Loads a sample file's rows into a matrix, either in one pass through SampleScanner or from the
 * piece scans of ScanInPieces and PiecedFileScan, with the same values and refusal texts either
 * way. ReadTxt1 picks the way by WorthReadingInPieces. SampleRowReader reads rows one value at a
 * time and keeps its first refusal for every later call. PiecedRowReader hands out values from
 * windows of pieces and, after a failed scan, starts a SampleRowReader that skips the rows already
 * given.
 */
#include "toolkit/sample_reader.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "toolkit/file_error.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/parallel_for.h"
#include "toolkit/refused_token.h"
#include "toolkit/sample_pieces.h"
#include "toolkit/sample_scanner.h"

namespace arflow {

namespace {

// Why a read stopped before row `row`, column `column` was read.
std::string WhereItStopped(const SampleScanner::Stop& stop, int32_t row, int32_t column) {
  std::string text = "line " + std::to_string(stop.line) + ": ";
  // Only a token where the very first value belongs is flagged to NotANumberText; every other stop
  // names the row and column that could not be filled.
  if (stop.outcome == SampleScanner::Outcome::kNotANumber) return text + NotANumberText(stop, row == 1 && column == 1);
  text += stop.at_ctrl_z ? "a Ctrl-Z byte (26) ends the data" : "the file ends";
  text += " before row " + std::to_string(row) + ", column " + std::to_string(column);
  return text;
}

bool Refuse(Matrix& X, std::string* why, std::string reason) {
  Destroy1(X);
  if (why != nullptr) *why = std::move(reason);
  return false;
}

// Reads X's own NR and NC back before releasing it, because ReadRows creates X again with those
// sizes.
bool ReadInOnePass(const std::string& FN, Matrix& X, std::string* why) {
  const int32_t NR = X.NR;
  const int32_t NC = X.NC;
  Destroy1(X);
  return SampleRowReader(FN, NC).ReadRows(NR, X, why);
}

}  // namespace

SampleRowReader::SampleRowReader(const std::string& FN, int32_t NC) : file_(FN), columns_(NC) {
  if (const int error = scanner_.Open(FN); error != 0) refusal_ = FileProblem("open", FN, error);
}

bool SampleRowReader::ReadRows(int32_t NR, Matrix& X, std::string* why) {
  Create1(NR, columns_, X);
  if (!refusal_.empty()) return Refuse(X, why, refusal_);
  // Flags left by earlier work are cleared, so that an overflow raised later comes from this read
  // alone.
  ClearFloatingPointFaults();
  for (int32_t i = 1; i <= X.NR; ++i) {
    // Rows are numbered from the file's first in the messages.
    const auto row = static_cast<int32_t>(rows_read_ + i);
    for (int32_t j = 1; j <= X.NC; ++j) {
      const SampleScanner::Outcome outcome = scanner_.ReadValue(X[i][j]);
      // A read failure is named first, so the check below leaves it as it is and does not
      // overwrite it with a stop message.
      if (outcome == SampleScanner::Outcome::kReadFailed) refusal_ = FileProblem("read", file_, scanner_.read_error());
      if (outcome != SampleScanner::Outcome::kValue && refusal_.empty()) {
        refusal_ = WhereItStopped(scanner_.StopOf(outcome), row, j);
      }
      if (!refusal_.empty()) return Refuse(X, why, refusal_);
    }
    // Runs after every row, so a row's last value ends its line and any further tokens there are
    // never parsed.
    scanner_.SkipRestOfLine();
  }
  // A read error met by the last SkipRestOfLine returns no outcome, so it is only seen here.
  if (scanner_.read_error() != 0) {
    refusal_ = FileProblem("read", file_, scanner_.read_error());
    return Refuse(X, why, refusal_);
  }
  rows_read_ += X.NR;
  return true;
}

bool ReadTxt1(int32_t NR, int32_t NC, const std::string& FN, Matrix& X, std::string* why) {
  const PieceLayout layout{.threads = ThreadLimit()};
  if (WorthReadingInPieces(FN, layout)) return ReadTxt1InPieces(NR, NC, FN, X, why, layout);
  Create1(NR, NC, X);
  return ReadInOnePass(FN, X, why);
}

bool ReadTxt1InPieces(int32_t NR, int32_t NC, const std::string& FN, Matrix& X, std::string* why,
                      const PieceLayout& layout) {
  Create1(NR, NC, X);
  FileDescriptor file;
  if (const int error = file.OpenForReading(FN); error != 0) return Refuse(X, why, FileProblem("open", FN, error));
  const int64_t wanted = int64_t{X.NR} * X.NC;
  // With no rows or no columns the file is opened, but nothing is scanned.
  if (wanted == 0) return true;
  // The next value goes to row i, column j.
  int32_t i = 1;
  int32_t j = 1;
  int64_t stored = 0;
  std::string stopped;
  const int read_error = ScanInPieces(file, {.row_length = X.NC, .keep_values = true}, layout, [&](PieceScan& scan) {
    // Values past the wanted count are never stored. For example, with NR=2 and NC=3, a piece of
    // four values fills (1,1) through (2,1) and leaves i=2, j=2.
    const int64_t used = std::min<int64_t>(scan.value_count, wanted - stored);
    for (int64_t v = 0; v < used; ++v) {
      X[i][j] = scan.values[static_cast<std::size_t>(v)];
      if (++j > X.NC) {
        j = 1;
        ++i;
      }
    }
    stored += used;
    // Checked before the fault and the stop, so an overflow or bad token after the last wanted
    // value is ignored.
    if (stored == wanted) return false;
    if (scan.fault) std::rethrow_exception(scan.fault);
    // i and j already name the cell the missing value would fill.
    if (!scan.ran_out) stopped = WhereItStopped(scan.stop, i, j);
    return scan.ran_out;
  });
  // A failed read, or a token too long for a window, is rare enough to read
  // the file again in one pass, which says where a read failed just as a
  // reader without pieces would.
  if (read_error != 0) return ReadInOnePass(FN, X, why);
  if (!stopped.empty()) return Refuse(X, why, stopped);
  return true;
}

PiecedRowReader::PiecedRowReader(const std::string& FN, int32_t NC, int64_t max_rows, const PieceLayout& layout)
    : file_(FN), columns_(NC), max_values_(max_rows * NC), layout_(layout) {
  if (descriptor_.OpenForReading(FN) == 0) {
    scan_ = std::make_unique<PiecedFileScan>(descriptor_, PieceRule{.row_length = NC, .keep_values = true}, layout_);
  } else {
    one_pass_ = std::make_unique<SampleRowReader>(FN, NC);
  }
}

PiecedRowReader::~PiecedRowReader() = default;

bool PiecedRowReader::ScanMore() {
  // Drops the values already handed out, so values_ holds only the unread tail and the new windows
  // appended after it.
  values_.erase(values_.begin(), values_.begin() + static_cast<std::ptrdiff_t>(next_));
  next_ = 0;
  const int error = scan_->Next([&](PieceScan& scan) {
    const int64_t used = std::min<int64_t>(scan.value_count, max_values_ - values_scanned_);
    values_.insert(values_.end(), scan.values.begin(), scan.values.begin() + used);
    values_scanned_ += used;
    // At the cap, the scan is ended before a later fault or stop can be recorded, so ReadRows
    // never refuses for data beyond max_rows.
    if (values_scanned_ == max_values_) return false;
    if (scan.fault) {
      fault_ = scan.fault;
    } else if (!scan.ran_out) {
      stop_ = scan.stop;
    }
    // A fault ends the scan even when its piece ran out; the fault is rethrown only once every
    // value before it has been handed out.
    return scan.ran_out && !scan.fault;
  });
  return error == 0;
}

bool PiecedRowReader::ReadRows(int32_t NR, Matrix& X, std::string* why) {
  if (one_pass_) return one_pass_->ReadRows(NR, X, why);
  if (!refusal_.empty()) {
    Create1(NR, columns_, X);
    return Refuse(X, why, refusal_);
  }
  const int64_t wanted = int64_t{NR} * columns_;
  // Checked before X is created, so a call that would go past max_rows leaves X as it was.
  if ((rows_read_ + NR) * columns_ > max_values_) throw std::logic_error("rows read past those of the record");
  Create1(NR, columns_, X);
  int64_t stored = 0;
  while (stored < wanted) {
    if (next_ == values_.size()) {
      if (fault_) std::rethrow_exception(fault_);
      if (stop_) {
        // Counts values from the file's start. For example, with 3 columns, 2 rows read and 4
        // stored, at=10 gives row 4, column 2.
        const int64_t at = rows_read_ * columns_ + stored;
        refusal_ = WhereItStopped(*stop_, static_cast<int32_t>(at / columns_ + 1),
                                  static_cast<int32_t>(at % columns_ + 1));
        return Refuse(X, why, refusal_);
      }
      if (scan_->finished() || !ScanMore()) {
        // A failed read, or a token too long for a window: read on in one
        // pass from the rows already given, as ReadTxt1 reads again.
        Destroy1(X);
        scan_.reset();
        descriptor_.Close();
        one_pass_ = std::make_unique<SampleRowReader>(file_, columns_);
        Matrix skipped;
        // Reads the rows already handed out into a scratch matrix, so the new reader stands at the
        // same place and counts rows from the file's first in its messages.
        if (rows_read_ > 0 && !one_pass_->ReadRows(static_cast<int32_t>(rows_read_), skipped, why)) return false;
        Destroy1(skipped);
        return one_pass_->ReadRows(NR, X, why);
      }
      // The values just scanned, if there are any, go through the same checks again from the top.
      continue;
    }
    const int64_t take = std::min<int64_t>(wanted - stored, static_cast<int64_t>(values_.size() - next_));
    for (int64_t v = 0; v < take; ++v, ++stored) {
      X[static_cast<int32_t>(stored / columns_ + 1)][static_cast<int32_t>(stored % columns_ + 1)] = values_[next_++];
    }
  }
  rows_read_ += NR;
  return true;
}

}  // namespace arflow
