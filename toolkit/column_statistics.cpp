#include "toolkit/column_statistics.h"

#include "toolkit/floating_point_faults.h"

namespace arflow {

void SubtractColumnMeans(Matrix& X) {
  ClearFloatingPointFaults();
  for (int32_t j = 1; j <= X.NC; ++j) {
    long double mean = 0;
    bool constant = true;
    for (int32_t i = 1; i <= X.NR; ++i) {
      mean = X[i][j] + mean;
      constant = constant && X[i][j] == X[1][j];
    }
    mean = mean / X.NR;
    // The rounded mean of a constant column may miss its value, which would
    // leave a tiny constant that looks like a series to the sweep. Its mean is
    // the value itself, so it centres to zero.
    if (constant && X.NR > 0) mean = X[1][j];
    for (int32_t i = 1; i <= X.NR; ++i) X[i][j] = static_cast<real>(X[i][j] - mean);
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
