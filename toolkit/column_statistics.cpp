#include "toolkit/column_statistics.h"

#include "toolkit/floating_point_faults.h"

namespace arflow {

void SubtractColumnMeans(Matrix& X) {
  ClearFloatingPointFaults();
  for (int32_t j = 1; j <= X.NC; ++j) {
    long double mean = 0;
    for (int32_t i = 1; i <= X.NR; ++i) mean = X[i][j] + mean;
    mean = mean / X.NR;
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
