#include "analysis/value_count.h"

#include <limits>

#include "toolkit/floating_point_faults.h"
#include "toolkit/refused_token.h"
#include "toolkit/sample_scanner.h"

namespace arflow {
namespace {

void NoteRefusedToken(const SampleScanner& scanner, ValueCount& count) {
  count.stopped_at_text = true;
  count.line = scanner.stop_line();
  count.token_has_comma = scanner.refused_token().find(',') != std::string::npos;
  count.where = "line " + std::to_string(count.line) + ": " + NotANumberText(scanner, count.values == 0);
}

}  // namespace

ValueCount CountValues(const std::string& FN) {
  ValueCount count;
  SampleScanner scanner;
  if (scanner.Open(FN) != 0) return count;
  ClearFloatingPointFaults();
  real value;
  while (count.values < std::numeric_limits<int32_t>::max()) {
    const SampleScanner::Outcome outcome = scanner.ReadValue(value);
    if (outcome == SampleScanner::Outcome::kNotANumber) NoteRefusedToken(scanner, count);
    if (outcome != SampleScanner::Outcome::kValue) break;
    ++count.values;
  }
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
