/*
 * Writes a connectivity table through a ResultFile: a header of pair labels right-aligned in 16
 * characters, then one line of value fields for each of the first NumMat/2 matrices, and the file
 * is closed at the end.
 */
#include "analysis/connectivity_table_writer.h"

#include <string>

#include "toolkit/result_file.h"

namespace arflow {

namespace {

constexpr std::size_t kLabelWidth = 16;

// Right-aligned in 16 characters; a longer label stands whole.
std::string HeaderLabel(int32_t a, int32_t b) {
  std::string label = PairLabel(a, b);
  // For example, "[3>12]" has 6 characters and gets 10 leading spaces.
  if (label.size() < kLabelWidth) label.insert(0, kLabelWidth - label.size(), ' ');
  return label;
}

}  // namespace

std::string PairLabel(int32_t a, int32_t b) {
  std::string label = "[";
  label += std::to_string(a);
  label += '>';
  label += std::to_string(b);
  label += ']';
  return label;
}

void WriteTxt1x(const std::string& FN, int32_t NumMat, const TMatMat& X) {
  ResultFile file(FN);
  for (int32_t a = 1; a <= X[1].NR; ++a) {
    for (int32_t b = 1; b <= X[1].NC; ++b) file.Write(HeaderLabel(a, b));
  }
  file.EndLine();
  for (int32_t t = 1; t <= NumMat / 2; ++t) {
    const Matrix& m = X[t];
    for (int32_t a = 1; a <= m.NR; ++a) {
      // The index order is [b][a], so the value under label (a, b) is element [b][a] of the
      // matrix.
      for (int32_t b = 1; b <= m.NC; ++b) file.WriteValueField(m[b][a]);
    }
    file.EndLine();
  }
  file.Close();
}

}  // namespace arflow
