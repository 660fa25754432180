#include "toolkit/column_statistics.h"

#include <algorithm>
#include <vector>

#include "toolkit/floating_point_faults.h"
#include "toolkit/parallel_for.h"

namespace arflow {

namespace {

// Below this many values one thread is quicker than starting others.
constexpr int64_t kValuesForThreads = int64_t{1} << 20;
// The rows of a block of the sums: few enough that a thread's part of them
// stays in its first-level cache while it goes through its columns.
constexpr int32_t kRowsPerBlock = 128;

// [first, end) of `count` items, share k of `shares` about equal ones.
int32_t ShareStart(int32_t count, int32_t shares, int32_t k) {
  return static_cast<int32_t>(int64_t{count} * k / shares);
}

void SubtractMeansOnThreads(Matrix& X, const std::vector<long double>& mean, int32_t threads) {
  const int32_t row_shares = std::max(1, std::min(threads, X.NR));
  ParallelFor(row_shares, [&](int32_t k) {
    // Each thread's flags are its own: a difference too large for real
    // raises the overflow where it is stored.
    ClearFloatingPointFaults();
    const int32_t end = ShareStart(X.NR, row_shares, k + 1);
    // A block of rows column by column, so that each extended mean is
    // loaded once per block, not once per value.
    for (int32_t i0 = ShareStart(X.NR, row_shares, k) + 1; i0 <= end; i0 += kRowsPerBlock) {
      const int32_t i1 = std::min(end, i0 + kRowsPerBlock - 1);
      for (int32_t j = 1; j <= X.NC; ++j) {
        const long double column_mean = mean[j];
        for (int32_t i = i0; i <= i1; ++i) X[i][j] = static_cast<real>(X[i][j] - column_mean);
      }
    }
    RaiseFloatingPointFaults();
  }, threads);
}

// Rows i0..i1 of the `width` columns from j on added into their sums, one
// after another in row order; the columns side by side, so that their
// chains of extended additions overlap (one chain waits on the x87 unit's
// latency).
template <int32_t width>
void AddColumnBlock(const Matrix& X, int32_t i0, int32_t i1, int32_t j, std::vector<long double>& mean,
                    std::vector<char>& constant) {
  long double sum[width];
  bool same[width];
  real first_value[width];
  for (int32_t w = 0; w < width; ++w) {
    sum[w] = mean[j + w];
    same[w] = constant[j + w] != 0;
    first_value[w] = X[1][j + w];
  }
  for (int32_t i = i0; i <= i1; ++i) {
    const real* row = &X[i][j];
    for (int32_t w = 0; w < width; ++w) {
      const real value = row[w];
      sum[w] = value + sum[w];
      same[w] &= value == first_value[w];
    }
  }
  for (int32_t w = 0; w < width; ++w) {
    mean[j + w] = sum[w];
    constant[j + w] = same[w];
  }
}

}  // namespace

void SubtractColumnMeans(Matrix& X) {
  ClearFloatingPointFaults();
  const int32_t threads = int64_t{X.NR} * X.NC < kValuesForThreads ? 1 : ThreadLimit();
  // A block of rows at a time, so that a long record is read twice rather
  // than twice per column, and within the block column by column, so that
  // each column's sum stays in a register; each sum still takes its values
  // in row order, the columns shared among the threads.
  std::vector<long double> mean(static_cast<std::size_t>(X.NC) + 1, 0.0L);
  std::vector<char> constant(static_cast<std::size_t>(X.NC) + 1, 1);
  const int32_t column_shares = std::max(1, std::min(threads, X.NC));
  ParallelFor(column_shares, [&](int32_t k) {
    const int32_t first = ShareStart(X.NC, column_shares, k) + 1;
    const int32_t last = ShareStart(X.NC, column_shares, k + 1);
    for (int32_t i0 = 1; i0 <= X.NR; i0 += kRowsPerBlock) {
      const int32_t i1 = std::min(X.NR, i0 + kRowsPerBlock - 1);
      int32_t j = first;
      for (; j + 3 <= last; j += 4) AddColumnBlock<4>(X, i0, i1, j, mean, constant);
      for (; j <= last; ++j) AddColumnBlock<1>(X, i0, i1, j, mean, constant);
    }
  }, threads);
  for (int32_t j = 1; j <= X.NC; ++j) {
    mean[j] = mean[j] / X.NR;
    // The rounded mean of a constant column may miss its value, which would
    // leave a tiny constant that looks like a series to the sweep. Its mean is
    // the value itself, so it centres to zero.
    if (constant[j] && X.NR > 0) mean[j] = X[1][j];
  }
  RaiseFloatingPointFaults();
  SubtractMeansOnThreads(X, mean, threads);
}

ColumnMeans::ColumnMeans(int32_t columns)
    : sum_(static_cast<std::size_t>(columns) + 1, 0.0L),
      first_(static_cast<std::size_t>(columns) + 1),
      constant_(static_cast<std::size_t>(columns) + 1, 1) {}

void ColumnMeans::Add(const Matrix& X) {
  ClearFloatingPointFaults();
  for (int32_t i = 1; i <= X.NR; ++i) {
    const PVector& row = X[i];
    if (rows_ == 0 && i == 1)
      for (int32_t j = 1; j <= X.NC; ++j) first_[j] = row[j];
    for (int32_t j = 1; j <= X.NC; ++j) {
      sum_[j] = row[j] + sum_[j];
      constant_[j] = constant_[j] && row[j] == first_[j];
    }
  }
  rows_ += X.NR;
  RaiseFloatingPointFaults();
}

std::vector<long double> ColumnMeans::Means() const {
  std::vector<long double> mean(sum_.size(), 0.0L);
  ClearFloatingPointFaults();
  for (std::size_t j = 1; j < sum_.size(); ++j) {
    mean[j] = sum_[j] / rows_;
    if (constant_[j] && rows_ > 0) mean[j] = first_[j];
  }
  RaiseFloatingPointFaults();
  return mean;
}

void SubtractMeans(Matrix& X, const std::vector<long double>& means) { SubtractMeansOnThreads(X, means, 1); }

void UpDateS(const Vector& V, Matrix& S) {
  ClearFloatingPointFaults();
  for (int32_t i = 1; i <= V.N; ++i) {
    const long double vi = V[i];
    for (int32_t j = i; j <= V.N; ++j) S[i][j] = static_cast<real>(V[j] * vi + S[i][j]);
  }
  RaiseFloatingPointFaults();
}

}  // namespace arflow
