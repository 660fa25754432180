#include "toolkit/sample_reader.h"

#include <utility>

#include "toolkit/file_error.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/refused_token.h"
#include "toolkit/sample_scanner.h"

namespace arflow {

namespace {

std::string WhereItStopped(const SampleScanner& scanner, SampleScanner::Outcome outcome,
                           const std::string& path, int32_t row, int32_t column) {
  if (outcome == SampleScanner::Outcome::kReadFailed) {
    return FileProblem("read", path, scanner.read_error());
  }
  std::string text = "line " + std::to_string(scanner.stop_line()) + ": ";
  if (outcome == SampleScanner::Outcome::kNotANumber) {
    return text + NotANumberText(scanner, row == 1 && column == 1);
  }
  text += scanner.ended_at_ctrl_z() ? "a Ctrl-Z byte (26) ends the data" : "the file ends";
  text += " before row " + std::to_string(row) + ", column " + std::to_string(column);
  return text;
}

bool Refuse(Matrix& X, std::string* why, std::string reason) {
  Destroy1(X);
  if (why != nullptr) *why = std::move(reason);
  return false;
}

}  // namespace

bool ReadTxt1(int32_t NR, int32_t NC, const std::string& FN, Matrix& X, std::string* why) {
  Create1(NR, NC, X);
  SampleScanner scanner;
  if (const int error = scanner.Open(FN); error != 0) return Refuse(X, why, FileProblem("open", FN, error));
  ClearFloatingPointFaults();
  for (int32_t i = 1; i <= X.NR; ++i) {
    for (int32_t j = 1; j <= X.NC; ++j) {
      const SampleScanner::Outcome outcome = scanner.ReadValue(X[i][j]);
      if (outcome != SampleScanner::Outcome::kValue) {
        return Refuse(X, why, WhereItStopped(scanner, outcome, FN, i, j));
      }
    }
    scanner.SkipRestOfLine();
  }
  if (scanner.read_error() != 0) return Refuse(X, why, FileProblem("read", FN, scanner.read_error()));
  return true;
}

}  // namespace arflow
