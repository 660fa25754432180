/*
 * Counts the values of a sample file and, when a token that isn't a number stopped the count,
 * records its line and text. Files that WorthReadingInPieces accepts are scanned in pieces, with
 * each piece's count added in turn. Other files, and any piecewise scan whose read fails, are
 * counted in one pass with SampleScanner. CountFirstLineValues counts only the values on the line
 * of the first value. Every count stops at the int32 maximum.
 */
#include "analysis/value_count.h"

#include <limits>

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

}  // namespace

ValueCount CountValues(const std::string& FN) {
  const PieceLayout layout{.threads = ThreadLimit()};
  if (WorthReadingInPieces(FN, layout)) return CountValuesInPieces(FN, layout);
  return CountInOnePass(FN);
}

ValueCount CountValuesInPieces(const std::string& FN, const PieceLayout& layout) {
  ValueCount count;
  FileDescriptor file;
  if (file.OpenForReading(FN) != 0) return count;
  const int read_error = ScanInPieces(file, 0, false, layout, [&](const PieceScan& scan) {
    // Comparing against the room left avoids overflowing the sum: with 2147483000 counted, a piece
    // of 700 meets 700 >= 647, so the count is capped and scanning stops.
    if (scan.value_count >= kMostValues - count.values) {
      count.values = kMostValues;
      return false;
    }
    count.values += static_cast<int32_t>(scan.value_count);
    if (scan.fault) std::rethrow_exception(scan.fault);
    if (!scan.ran_out && scan.stop.outcome == SampleScanner::Outcome::kNotANumber) NoteRefusedToken(scan.stop, count);
    // The callback's result decides whether the scan goes on, so only a piece that ran out of data
    // leads to the next piece.
    return scan.ran_out;
  });
  // A count stops at a failed read, which one pass finds where it struck.
  if (read_error != 0) return CountInOnePass(FN);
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
    // A refused token is recorded only when nothing has been counted yet or it sits on the first
    // value's line; one on a later line lies outside the count.
    if (outcome == SampleScanner::Outcome::kNotANumber && (count.values == 0 || scanner.stop_line() == first_line)) {
      NoteRefusedToken(scanner.StopOf(outcome), count);
    }
    if (outcome != SampleScanner::Outcome::kValue) break;
    if (count.values == 0) first_line = scanner.line();
    // The first value on a new line ends the count without being counted.
    if (scanner.line() != first_line) break;
    ++count.values;
  }
  return count;
}

}  // namespace arflow
