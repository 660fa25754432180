#include "toolkit/column_statistics.h"

#include <vector>

#include "toolkit/floating_point_faults.h"

namespace arflow {

void SubtractColumnMeans(Matrix& X) {
  ClearFloatingPointFaults();
  // Row by row, every column at once, so that a long record is read twice
  // rather than twice per column; each column's sum still takes its values
  // in row order.
  std::vector<long double> mean(static_cast<std::size_t>(X.NC) + 1, 0.0L);
  std::vector<char> constant(static_cast<std::size_t>(X.NC) + 1, 1);
  for (int32_t i = 1; i <= X.NR; ++i) {
    const PVector& row = X[i];
    for (int32_t j = 1; j <= X.NC; ++j) {
      mean[j] = row[j] + mean[j];
      constant[j] = constant[j] && row[j] == X[1][j];
    }
  }
  for (int32_t j = 1; j <= X.NC; ++j) {
    mean[j] = mean[j] / X.NR;
    // The rounded mean of a constant column may miss its value, which would
    // leave a tiny constant that looks like a series to the sweep. Its mean is
    // the value itself, so it centres to zero.
    if (constant[j] && X.NR > 0) mean[j] = X[1][j];
  }
  for (int32_t i = 1; i <= X.NR; ++i) {
    const PVector& row = X[i];
    for (int32_t j = 1; j <= X.NC; ++j) row[j] = static_cast<real>(row[j] - mean[j]);
  }
  RaiseFloatingPointFaults();
}

void UpDateS(const Vector& V, Matrix& S) {
  ClearFloatingPointFaults();
  for (int32_t i = 1; i <= V.N; ++i) {
    const long double vi = V[i];
    for (int32_t j = i; j <= V.N; ++j) S[i][j] = static_cast<real>(V[j] * vi + S[i][j]);
  }
  RaiseFloatingPointFaults();
}

}  // namespace arflow
