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

void NoteRefusedToken(const std::string& token, int64_t token_length, int64_t line, ValueCount& count) {
  count.stopped_at_text = true;
  count.line = line;
  count.token_has_comma = token.find(',') != std::string::npos;
  count.where = "line " + std::to_string(line) + ": " + NotANumberText(token, token_length, count.values == 0);
}

void NoteRefusedToken(const SampleScanner& scanner, ValueCount& count) {
  NoteRefusedToken(scanner.refused_token(), scanner.refused_token_length(), scanner.stop_line(), count);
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
    if (outcome == SampleScanner::Outcome::kNotANumber) NoteRefusedToken(scanner, count);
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
    if (scan.value_count >= kMostValues - count.values) {
      count.values = kMostValues;
      return false;
    }
    count.values += static_cast<int32_t>(scan.value_count);
    if (scan.fault) std::rethrow_exception(scan.fault);
    if (!scan.ran_out && scan.outcome == SampleScanner::Outcome::kNotANumber) {
      NoteRefusedToken(scan.refused_token, scan.refused_token_length, scan.stop_line, count);
    }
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
    if (outcome == SampleScanner::Outcome::kNotANumber && (count.values == 0 || scanner.stop_line() == first_line)) {
      NoteRefusedToken(scanner, count);
    }
    if (outcome != SampleScanner::Outcome::kValue) break;
    if (count.values == 0) first_line = scanner.line();
    if (scanner.line() != first_line) break;
    ++count.values;
  }
  return count;
}

}  // namespace arflow
