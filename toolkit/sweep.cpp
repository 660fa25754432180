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

// Below this many multiply-adds a phase of a block runs on the calling
// thread: handing it to other threads would cost more than it saves.
constexpr int64_t kThreadedUpdates = int64_t{1} << 16;

// `parts` shares of [0, total) of about equal `weight`: the bounds of
// consecutive runs, parts + 1 of them at most.
template <typename Weight>
std::vector<int32_t> EqualRuns(int32_t total, int32_t parts, Weight weight) {
  int64_t whole = 0;
  for (int32_t r = 0; r < total; ++r) whole += weight(r);
  std::vector<int32_t> bounds{0};
  int64_t done = 0;
  for (int32_t r = 0; r < total; ++r) {
    done += weight(r);
    if (done * parts >= whole * static_cast<int64_t>(bounds.size()) || r + 1 == total) bounds.push_back(r + 1);
  }
  return bounds;
}

// The indices that pair with no pivot of the block First..Last, in order.
std::vector<int32_t> IndicesOutside(int32_t Order, int32_t First, int32_t Last) {
  std::vector<int32_t> rows;
  rows.reserve(static_cast<std::size_t>(Order - (Last - First + 1)));
  for (int32_t i = 1; i <= Order; ++i)
    if (i < First || i > Last) rows.push_back(i);
  return rows;
}

// The elements that pair an index i outside the block with a pivot of it,
// (i, First..Last), get the updates of the first `swept` pivots in their
// order, and each pivot's scratch gets its element i as it was before that
// pivot. The block's square, already swept, gave each pivot its scratch
// inside the block, which is all that an outside index's elements need
// besides their own: the indices are independent and are shared among the
// threads. faults[p] gets the flags of pivot p.
void SweepTheBorder(int32_t Order, int32_t First, int32_t Last, SweptPivots& pivots, int32_t swept, PMatrix& M,
                    int32_t threads, std::vector<int>& faults) {
  const std::vector<int32_t> outside = IndicesOutside(Order, First, Last);
  const auto count = static_cast<int32_t>(outside.size());
  const int64_t updates = static_cast<int64_t>(count) * (Last - First + 1) * swept;
  const int32_t shares = updates < kThreadedUpdates ? 1 : std::max(1, std::min(threads, count));
  const std::vector<int32_t> bounds = EqualRuns(count, shares, [](int32_t) { return 1; });
  const auto runs = static_cast<int32_t>(bounds.size() - 1);
  std::vector<std::vector<int>> share_faults(static_cast<std::size_t>(runs), std::vector<int>(swept, 0));
  ParallelFor(runs, [&](int32_t share) {
    // Indices below the block hold their elements in their own rows,
    // those above it in the block's rows.
    const int32_t* begin = outside.data() + bounds[share];
    const int32_t* end = outside.data() + bounds[share + 1];
    const int32_t* split = std::lower_bound(begin, end, First);
    const int32_t above_first = split == end ? Order + 1 : *split;
    const int32_t above_last = split == end ? Order : *(end - 1);
    for (int32_t p = 0; p < swept; ++p) {
      const int32_t k = First + p;
      real* a = pivots.Scratch(p);
      const long double t = pivots.Reciprocal(p);
      ClearFloatingPointFaults();
      for (const int32_t* i = begin; i != split; ++i) {
        a[*i] = M[*i][k];
        M[*i][k] = 0;
      }
      if (above_first <= above_last) {
        PVector& pivot_row = M[k];
        for (int32_t j = above_first; j <= above_last; ++j) {
          a[j] = pivot_row[j];
          pivot_row[j] = 0;
        }
      }
      for (const int32_t* i = begin; i != split; ++i) UpdateSegment(M[*i], a, a[*i], t, First, Last);
      if (above_first <= above_last) {
        for (int32_t r = First; r <= Last; ++r) UpdateSegment(M[r], a, a[r], t, above_first, above_last);
      }
      share_faults[static_cast<std::size_t>(share)][static_cast<std::size_t>(p)] = RaisedFloatingPointFaults();
    }
    ClearFloatingPointFaults();
  }, threads);
  for (const std::vector<int>& share : share_faults)
    for (int32_t p = 0; p < swept; ++p) faults[static_cast<std::size_t>(p)] |= share[static_cast<std::size_t>(p)];
}

// The elements that pair no index with a pivot of the block, First..Last, get
// the updates of its first `swept` pivots in their order. A row, short enough
// to stay in the first-level cache, takes them one after another, so the
// triangle streams from memory once per block instead of once per pivot.
// Returns the flags raised.
int UpdateTheRest(int32_t Order, int32_t First, int32_t Last, const SweptPivots& pivots, int32_t swept, PMatrix& M,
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
  const std::vector<int32_t> rows = IndicesOutside(Order, First, Last);
  int64_t total = 0;
  for (const int32_t i : rows) total += row_length(i);
  const int32_t shares = total * swept < kThreadedUpdates ? 1 : std::max(1, threads);
  // Consecutive rows of about equal work, one run per thread.
  const std::vector<int32_t> bounds =
      EqualRuns(static_cast<int32_t>(rows.size()), shares, [&](int32_t r) { return row_length(rows[r]); });
  const auto runs = static_cast<int32_t>(bounds.size() - 1);
  std::vector<int> share_faults(static_cast<std::size_t>(runs), 0);
  ParallelFor(runs, [&](int32_t k) {
    ClearFloatingPointFaults();
    for (int32_t r = bounds[k]; r < bounds[k + 1]; ++r) update_row(rows[r]);
    share_faults[static_cast<std::size_t>(k)] = RaisedFloatingPointFaults();
    ClearFloatingPointFaults();
  }, threads);
  int faults = 0;
  for (const int flags : share_faults) faults |= flags;
  return faults;
}

}  // namespace

int32_t SweepBlock(int32_t Order, int32_t First, int32_t Last, int32_t SwpDir, PMatrix& M, const PivotTest& accept,
                   int32_t threads) {
  const int32_t width = Last - First + 1;
  SweptPivots pivots(Order, width);
  // First the block's own square, pivot after pivot: it alone decides which
  // pivots are swept, and gives each its scratch inside the block.
  std::vector<int> faults(static_cast<std::size_t>(width), 0);
  int32_t swept = 0;
  for (; swept < width; ++swept) {
    const int32_t k = First + swept;
    if (std::fabs(static_cast<long double>(M[k][k])) < EPS2 || !accept(k)) break;
    ClearFloatingPointFaults();
    const long double t = 1.0L / M[k][k];
    pivots.Reciprocal(swept) = t;
    real* a = pivots.Scratch(swept);
    M[k][k] = 0;
    for (int32_t i = First; i < k; ++i) {
      a[i] = M[i][k];
      M[i][k] = 0;
    }
    for (int32_t i = k + 1; i <= Last; ++i) {
      a[i] = M[k][i];
      M[k][i] = 0;
    }
    a[k] = static_cast<real>(SwpDir);
    for (int32_t i = First; i <= Last; ++i) UpdateSegment(M[i], a, a[i], t, i, Last);
    faults[static_cast<std::size_t>(swept)] = RaisedFloatingPointFaults();
  }
  ClearFloatingPointFaults();
  if (swept == 0) return First;
  // Then the border, each pivot's updates of the elements that pair it with
  // an index outside the block; a pivot's faults are those Sweep1 would
  // raise in its updates of the square and the border.
  SweepTheBorder(Order, First, Last, pivots, swept, M, threads, faults);
  for (int32_t p = 0; p < swept; ++p) RaiseFloatingPointFaults(faults[static_cast<std::size_t>(p)]);
  RaiseFloatingPointFaults(UpdateTheRest(Order, First, Last, pivots, swept, M, threads));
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
