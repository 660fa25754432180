#include "toolkit/containers.h"

#include <algorithm>
#include <utility>

#include "toolkit/parallel_for.h"

namespace arflow {

void Create1(int32_t N, Vector& V) {
  if (N == 0) return;
  V.V.Allocate(N);
  V.N = N;
}

void Create1(int32_t NR, int32_t NC, Matrix& M) {
  if (NR == 0) return;
  // Built aside so that running out of memory part-way leaves M empty.
  PMatrix rows;
  rows.Allocate(NR);
  for (int32_t i = 1; i <= NR; ++i) rows[i].Allocate(NC);
  M.M = std::move(rows);
  M.NR = NR;
  M.NC = NC;
}

void Destroy1(Vector& V) {
  if (V.N == 0) return;
  V.V.Release();
  V.N = 0;
}

void Destroy1(Matrix& M) {
  if (M.NR == 0) return;
  for (int32_t i = M.NR; i >= 1; --i) M.M[i].Release();
  M.M.Release();
  M.NR = 0;
  M.NC = 0;
}

namespace {

// Matrices per share of the threads' work, and below how many rows in all
// the calling thread does it alone.
constexpr int32_t kMatricesPerShare = 16;
constexpr int64_t kThreadedRows = 4096;

}  // namespace

void Create3(int32_t NM, int32_t NR, int32_t NC, TMatMat& M) {
  if (int64_t{NM} * NR < kThreadedRows) {
    for (int32_t k = 1; k <= NM; ++k) Create1(NR, NC, M[k]);
    return;
  }
  const int32_t shares = (NM + kMatricesPerShare - 1) / kMatricesPerShare;
  ParallelFor(shares, [&](int32_t share) {
    const int32_t last = std::min(NM, (share + 1) * kMatricesPerShare);
    for (int32_t k = share * kMatricesPerShare + 1; k <= last; ++k) Create1(NR, NC, M[k]);
  });
}

void Destroy3(int32_t NM, TMatMat& M) {
  for (int32_t k = NM; k >= 1; --k) Destroy1(M[k]);
}

void FillChar1(Matrix& A, real Val) {
  for (int32_t i = 1; i <= A.NR; ++i) {
    for (int32_t j = 1; j <= A.NC; ++j) A[i][j] = Val;
  }
}

void FillChar1(Vector& A, real Val) {
  for (int32_t i = 1; i <= A.N; ++i) A[i] = Val;
}

}  // namespace arflow
