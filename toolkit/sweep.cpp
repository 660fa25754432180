#include "toolkit/sweep.h"

#include <cmath>

#include "toolkit/floating_point_faults.h"

namespace arflow {

bool Sweep1(int32_t Order, int32_t Index, int32_t SwpDir, PMatrix& M, PVector& A) {
  if (std::fabs(static_cast<long double>(M[Index][Index])) < EPS2) return false;
  ClearFloatingPointFaults();
  // One division per sweep; the update multiplies by the reciprocal.
  const long double t = 1.0L / M[Index][Index];
  M[Index][Index] = 0;
  for (int32_t i = 1; i < Index; ++i) {
    A[i] = M[i][Index];
    M[i][Index] = 0;
  }
  for (int32_t i = Index + 1; i <= Order; ++i) {
    A[i] = M[Index][i];
    M[Index][i] = 0;
  }
  A[Index] = static_cast<real>(SwpDir);
  for (int32_t i = 1; i <= Order; ++i) {
    const long double ai = A[i];
    for (int32_t j = i; j <= Order; ++j) {
      M[i][j] = static_cast<real>(M[i][j] - (A[j] * ai) * t);
    }
  }
  RaiseFloatingPointFaults();
  return true;
}

bool Sweep(int32_t Index, int32_t SwpDir, Matrix& M) {
  Vector scratch;
  Create1(M.NR, scratch);
  const bool swept = Sweep1(M.NR, Index, SwpDir, M.M, scratch.V);
  Destroy1(scratch);
  return swept;
}

}  // namespace arflow
