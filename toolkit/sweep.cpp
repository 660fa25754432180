#include "toolkit/sweep.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolkit/floating_point_faults.h"
#include "toolkit/parallel_for.h"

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

namespace {

// One pivot's update of row[j0..j1], as Sweep1 makes it: the product of the
// two pivot elements first, then times the reciprocal, then subtracted, and
// the result rounded to double when stored.
inline void UpdateSegment(PVector& row, const real* a, long double ai, long double t, int32_t j0, int32_t j1) {
  for (int32_t j = j0; j <= j1; ++j) row[j] = static_cast<real>(row[j] - (a[j] * ai) * t);
}

// The pivots of a block, each with its row and column as they were before
// its sweep (the scratch block of Sweep1) and the reciprocal of its pivot.
class SweptPivots {
 public:
  SweptPivots(int32_t order, int32_t width)
      : stride_(static_cast<std::size_t>(order) + 1), values_(stride_ * width), reciprocals_(width) {}

  real* Scratch(int32_t p) { return &values_[stride_ * p]; }
  const real* Scratch(int32_t p) const { return &values_[stride_ * p]; }
  long double& Reciprocal(int32_t p) { return reciprocals_[p]; }
  long double Reciprocal(int32_t p) const { return reciprocals_[p]; }

 private:
  std::size_t stride_;
  std::vector<real> values_;
  std::vector<long double> reciprocals_;
};

// Below this many multiply-adds a block's delayed updates run on the calling
// thread: starting a thread would cost more than it saves.
constexpr int64_t kThreadedUpdates = int64_t{1} << 16;

// The elements that pair no index with a pivot of the block, First..Last, get
// the updates of its first `swept` pivots in their order. A row, short enough
// to stay in the first-level cache, takes them one after another, so the
// triangle streams from memory once per block instead of once per pivot.
void UpdateTheRest(int32_t Order, int32_t First, int32_t Last, const SweptPivots& pivots, int32_t swept, PMatrix& M,
                   int32_t threads) {
  auto row_length = [&](int32_t i) -> int64_t {
    return i < First ? (First - i) + (Order - Last) : Order - i + 1;
  };
  auto update_row = [&](int32_t i) {
    PVector& row = M[i];
    for (int32_t p = 0; p < swept; ++p) {
      const real* a = pivots.Scratch(p);
      const long double ai = a[i];
      const long double t = pivots.Reciprocal(p);
      if (i < First) {
        UpdateSegment(row, a, ai, t, i, First - 1);
        UpdateSegment(row, a, ai, t, Last + 1, Order);
      } else {
        UpdateSegment(row, a, ai, t, i, Order);
      }
    }
  };
  std::vector<int32_t> rows;
  for (int32_t i = 1; i <= Order; ++i)
    if (i < First || i > Last) rows.push_back(i);
  int64_t total = 0;
  for (const int32_t i : rows) total += row_length(i);
  const int32_t shares = total * swept < kThreadedUpdates ? 1 : std::max(1, threads);
  // Consecutive rows of about equal work, one run per thread.
  std::vector<std::size_t> bounds{0};
  int64_t done = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    done += row_length(rows[r]);
    if (done * shares >= total * static_cast<int64_t>(bounds.size()) || r + 1 == rows.size()) bounds.push_back(r + 1);
  }
  ParallelFor(static_cast<int32_t>(bounds.size() - 1), [&](int32_t k) {
    ClearFloatingPointFaults();
    for (std::size_t r = bounds[k]; r < bounds[k + 1]; ++r) update_row(rows[r]);
    RaiseFloatingPointFaults();
  }, threads);
}

}  // namespace

int32_t SweepBlock(int32_t Order, int32_t First, int32_t Last, int32_t SwpDir, PMatrix& M, const PivotTest& accept,
                   int32_t threads) {
  const int32_t width = Last - First + 1;
  SweptPivots pivots(Order, width);
  int32_t swept = 0;
  for (; swept < width; ++swept) {
    const int32_t k = First + swept;
    if (std::fabs(static_cast<long double>(M[k][k])) < EPS2 || !accept(k)) break;
    ClearFloatingPointFaults();
    const long double t = 1.0L / M[k][k];
    pivots.Reciprocal(swept) = t;
    real* a = pivots.Scratch(swept);
    M[k][k] = 0;
    for (int32_t i = 1; i < k; ++i) {
      a[i] = M[i][k];
      M[i][k] = 0;
    }
    for (int32_t i = k + 1; i <= Order; ++i) {
      a[i] = M[k][i];
      M[k][i] = 0;
    }
    a[k] = static_cast<real>(SwpDir);
    // Now the block's own columns and rows, which the next pivots read.
    for (int32_t i = 1; i < First; ++i) UpdateSegment(M[i], a, a[i], t, First, Last);
    for (int32_t i = First; i <= Last; ++i) UpdateSegment(M[i], a, a[i], t, i, Order);
    RaiseFloatingPointFaults();
  }
  if (swept > 0) UpdateTheRest(Order, First, Last, pivots, swept, M, threads);
  return First + swept;
}

bool Sweep(int32_t Index, int32_t SwpDir, Matrix& M) {
  Vector scratch;
  Create1(M.NR, scratch);
  const bool swept = Sweep1(M.NR, Index, SwpDir, M.M, scratch.V);
  Destroy1(scratch);
  return swept;
}

}  // namespace arflow
