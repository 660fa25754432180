#include "analysis/fast/lag_products.h"

#include <cblas.h>
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "analysis/fast/serial_blas.h"
#include "analysis/fast/spectral_lag_products.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/grouped_sum.h"
#include "toolkit/parallel_for.h"
#include "toolkit/sweep.h"

namespace arflow {

namespace {

// Samples per block of products. The blocks' bounds depend on NT and P
// alone, and each group of blocks adds its products in time order
// (GroupedSum), so the sum is the same for any number of threads; 16 groups
// keep two or four cores busy with no more than 16 partial sums in memory.
constexpr int32_t kBlockRows = 1024;
constexpr int32_t kGroups = 16;

// Row i, column k NV + j: the sum of x_i(t) x_j(t - k) over t = maxlag+1..NT,
// in the time domain, for the few lags where that is the cheaper way.
std::vector<double> CoreLagProducts(const Matrix& X, int32_t maxlag, const RunProgress& progress) {
  const int32_t NT = X.NR;
  const int32_t NV = X.NC;
  const int32_t dim = NV * (maxlag + 1);
  const int64_t first = maxlag + 1;
  const int64_t count = int64_t{NT} - maxlag;
  const int64_t blocks = (count + kBlockRows - 1) / kBlockRows;
  const std::size_t width = static_cast<std::size_t>(NV) * dim;

  return GroupedSum<double>(blocks, kGroups, width, [&](int64_t from, int64_t to, std::vector<double>& sum) {
    // Rows t0 - maxlag .. t0 + rows - 1, so that lag k of the block's
    // samples is the same buffer read from row maxlag - k.
    std::vector<double> buffer(static_cast<std::size_t>(kBlockRows + maxlag) * NV);
    for (int64_t block = from; block < to; ++block) {
      const int64_t t0 = first + block * kBlockRows;
      const int32_t rows = static_cast<int32_t>(std::min<int64_t>(kBlockRows, first + count - t0));
      for (int32_t r = 0; r < rows + maxlag; ++r) {
        std::memcpy(&buffer[static_cast<std::size_t>(r) * NV], X[static_cast<int32_t>(t0 - maxlag + r)].data(),
                    sizeof(double) * NV);
      }
      const double* current = &buffer[static_cast<std::size_t>(maxlag) * NV];
      for (int32_t k = 0; k <= maxlag; ++k) {
        cblas_dgemm(CblasRowMajor, CblasTrans, CblasNoTrans, NV, NV, rows, 1.0, current, NV,
                    &buffer[static_cast<std::size_t>(maxlag - k) * NV], NV, 1.0,
                    &sum[static_cast<std::size_t>(k) * NV], dim);
      }
    }
  }, progress);
}

// sum += x(s) x(s-k)' for s = from..to, into an NV x NV block of a
// row-major matrix of `stride` columns.
void AddProducts(const Matrix& X, int32_t k, int32_t from, int32_t to, double* sum, std::size_t stride) {
  const int32_t NV = X.NC;
  for (int32_t s = from; s <= to; ++s) {
    const double* x = X[s].data();
    const double* y = X[s - k].data();
    for (int32_t i = 0; i < NV; ++i) {
      double* row = sum + static_cast<std::size_t>(i) * stride;
      const double xi = x[i];
      for (int32_t j = 0; j < NV; ++j) row[j] += xi * y[j];
    }
  }
}

}  // namespace

namespace {

std::vector<double> LagProductsBy(const Matrix& X, int32_t maxlag, bool spectral, const RunProgress& progress) {
  UseSerialBlas();
  std::vector<double> products = spectral ? SpectralLagProducts(X, maxlag, progress)
                                          : CoreLagProducts(X, maxlag, progress);
  const std::size_t stride = static_cast<std::size_t>(X.NC) * (maxlag + 1);
  ClearFloatingPointFaults();
  for (int32_t k = 0; k < maxlag; ++k)
    AddProducts(X, k, k + 1, maxlag, &products[static_cast<std::size_t>(k) * X.NC], stride);
  RaiseFloatingPointFaults();
  return products;
}

}  // namespace

std::vector<double> LagProducts(const Matrix& X, int32_t maxlag, const RunProgress& progress) {
  return LagProductsBy(X, maxlag, SpectralProductsAreCheaper(X.NC, maxlag), progress);
}

namespace {

// Gives store(row, column, value) every element of LaggedSums's upper
// triangle, row <= column, each once; the lower triangle is its mirror.
// Element (i, j) of a diagonal block is the value found for (max, min), so
// that both triangles hold the same bits.
//
// Block (l1, l2), l1 <= l2, sums x(s) x(s-k)', k = l2 - l1, over the window
// s = P+1-l1..NT-l1: the whole record's sum less the P - l2 products before
// the window and the l1 after it, which edges(l1, l2, block) gives as an
// NV x NV row-major matrix.
template <typename Edges, typename Store>
void ForEachLaggedSum(int32_t NV, int32_t P, const std::vector<double>& whole, int32_t maxlag, Edges edges,
                      Store store) {
  const std::size_t stride = static_cast<std::size_t>(NV) * (maxlag + 1);
  ClearFloatingPointFaults();
  std::vector<double> block(static_cast<std::size_t>(NV) * NV);
  for (int32_t l1 = 0; l1 <= P; ++l1) {
    for (int32_t l2 = l1; l2 <= P; ++l2) {
      const int32_t k = l2 - l1;
      edges(l1, l2, block);
      for (int32_t i = 0; i < NV; ++i) {
        for (int32_t j = 0; j < (k == 0 ? i + 1 : NV); ++j) {
          const double value = whole[static_cast<std::size_t>(i) * stride + static_cast<std::size_t>(k) * NV + j] -
                               block[static_cast<std::size_t>(i) * NV + j];
          const std::size_t row = static_cast<std::size_t>(l1) * NV + i;
          const std::size_t column = static_cast<std::size_t>(l2) * NV + j;
          if (k == 0) {
            store(column, row, value);
          } else {
            store(row, column, value);
          }
        }
      }
    }
  }
  RaiseFloatingPointFaults();
}

// block += the products of X outside the window of block (l1, l2): those
// before it, then those after it.
void AddEdgeProducts(const Matrix& X, int32_t P, int32_t l1, int32_t l2, double* block) {
  const int32_t k = l2 - l1;
  AddProducts(X, k, k + 1, P - l1, block, X.NC);
  AddProducts(X, k, X.NR - l1 + 1, X.NR, block, X.NC);
}

// Where block (l1, l2) begins in a store of every block's NV x NV matrix, in
// the order of ForEachLaggedSum.
std::size_t BlockIndex(int32_t P, int32_t l1, int32_t l2) {
  return static_cast<std::size_t>(l1) * (P + 1) - static_cast<std::size_t>(l1) * (l1 - 1) / 2 + (l2 - l1);
}

void StoreBoth(std::vector<double>& sums, std::size_t dim, std::size_t row, std::size_t column, double value) {
  sums[row * dim + column] = value;
  sums[column * dim + row] = value;
}

}  // namespace

std::vector<double> LaggedSums(const Matrix& X, int32_t P, const std::vector<double>& whole, int32_t maxlag) {
  const std::size_t dim = static_cast<std::size_t>(X.NC) * (P + 1);
  std::vector<double> sums(dim * dim);
  ForEachLaggedSum(
      X.NC, P, whole, maxlag,
      [&](int32_t l1, int32_t l2, std::vector<double>& block) {
        std::fill(block.begin(), block.end(), 0.0);
        AddEdgeProducts(X, P, l1, l2, block.data());
      },
      [&](std::size_t row, std::size_t column, double value) { StoreBoth(sums, dim, row, column, value); });
  return sums;
}

namespace {

// The trials pooled in 8 groups: enough to keep the cores of a workstation
// busy, each group's partial sums in memory beside the samples.
constexpr int32_t kTrialGroups = 8;

// Each trial's lag products in the time domain, added up.
std::vector<double> TrialsLagProducts(const Matrix& X, const std::vector<TrialSpan>& spans, int32_t maxlag,
                                      const RunProgress& progress) {
  const int32_t NV = X.NC;
  const std::size_t stride = static_cast<std::size_t>(NV) * (maxlag + 1);
  return GroupedSum<double>(
      static_cast<int64_t>(spans.size()), kTrialGroups, static_cast<std::size_t>(NV) * stride,
      [&](int64_t from, int64_t to, std::vector<double>& sum) {
        for (int64_t k = from; k < to; ++k) {
          const Matrix x = CopyOfTrial(X, spans[static_cast<std::size_t>(k)]);
          const int32_t lags = std::min(maxlag, x.NR - 1);
          const std::vector<double> products = LagProductsBy(x, lags, false, {});
          const std::size_t trial_stride = static_cast<std::size_t>(NV) * (lags + 1);
          for (int32_t i = 0; i < NV; ++i)
            for (std::size_t c = 0; c < trial_stride; ++c) sum[i * stride + c] += products[i * trial_stride + c];
        }
      },
      progress);
}

// Trials whose edge rows are gathered at a time: the gathered rows stay a
// small share of the samples however many trials there are.
constexpr int32_t kEdgeTrials = 256;

// Sample `row` (1-based) of every trial of [from, to), counted from the
// trial's first sample or, from_end, back from its last (row 1 the last): a
// (to - from) x NV row-major matrix.
std::vector<double> RowOfEveryTrial(const Matrix& X, const std::vector<TrialSpan>& spans, std::size_t from,
                                    std::size_t to, int32_t row, bool from_end) {
  const int32_t NV = X.NC;
  std::vector<double> rows((to - from) * NV);
  for (std::size_t k = from; k < to; ++k) {
    const int32_t t = from_end ? spans[k].last() + 1 - row : spans[k].first + row - 1;
    std::memcpy(&rows[(k - from) * NV], X[t].data(), sizeof(double) * NV);
  }
  return rows;
}

// sum += a' b, a and b trials x NV.
void AddCrossProducts(const std::vector<double>& a, const std::vector<double>& b, int32_t NV, double* sum) {
  const auto trials = static_cast<int32_t>(a.size() / NV);
  cblas_dgemm(CblasRowMajor, CblasTrans, CblasNoTrans, NV, NV, trials, 1.0, a.data(), NV, b.data(), NV, 1.0, sum, NV);
}

// Every block's products outside its window (those LaggedSums takes off),
// summed over the trials: block (l1, l2) at BlockIndex(P, l1, l2) NV^2.
// Before the window of (l1, l1+k) lie x(s) x(s-k)' for s = k+1..P-l1 of each
// trial: over the trials at once, sample s of every trial times sample s-k
// of every trial, one matrix product for each s, and as l1 falls each window
// takes one more of them. After it lie those of each trial's last l1
// samples, the same from the trials' ends.
std::vector<double> TrialsEdgeProducts(const Matrix& X, const std::vector<TrialSpan>& spans, int32_t P) {
  const int32_t NV = X.NC;
  const std::size_t square = static_cast<std::size_t>(NV) * NV;
  std::vector<double> edges(static_cast<std::size_t>(P + 1) * (P + 2) / 2 * square, 0.0);
  for (std::size_t from = 0; from < spans.size(); from += kEdgeTrials) {
    const std::size_t to = std::min(spans.size(), from + kEdgeTrials);
    // head[s - 1]: sample s of every trial; tail[j]: sample n - j.
    std::vector<std::vector<double>> head, tail;
    for (int32_t s = 1; s <= P; ++s) {
      head.push_back(RowOfEveryTrial(X, spans, from, to, s, false));
      tail.push_back(RowOfEveryTrial(X, spans, from, to, s, true));
    }
    // Each lag distance k on its own thread: its blocks are its own.
    ParallelFor(P + 1, [&](int32_t k) {
      ClearFloatingPointFaults();
      std::vector<double> before(square, 0.0), after(square, 0.0);
      for (int32_t l1 = P - k; l1 >= 0; --l1) {
        // s = P - l1 joins the products before the window.
        if (l1 < P - k) AddCrossProducts(head[P - l1 - 1], head[P - l1 - 1 - k], NV, before.data());
        double* block = &edges[BlockIndex(P, l1, l1 + k) * square];
        for (std::size_t e = 0; e < square; ++e) block[e] += before[e];
      }
      for (int32_t l1 = 0; l1 <= P - k; ++l1) {
        // Sample n - l1 + 1 joins the products after the window.
        if (l1 > 0) AddCrossProducts(tail[l1 - 1], tail[l1 - 1 + k], NV, after.data());
        double* block = &edges[BlockIndex(P, l1, l1 + k) * square];
        for (std::size_t e = 0; e < square; ++e) block[e] += after[e];
      }
      RaiseFloatingPointFaults();
    });
  }
  return edges;
}

}  // namespace

PooledSums PooledLaggedSums(const Matrix& X, const std::vector<TrialSpan>& spans, int32_t P, int32_t maxlag,
                            bool with_sums, const RunProgress& progress) {
  PooledSums pooled;
  if (spans.size() == 1) {
    pooled.lag_products = LagProducts(X, maxlag, progress);
    if (with_sums) pooled.sums = LaggedSums(X, P, pooled.lag_products, maxlag);
    return pooled;
  }
  // The trials' products pooled first: a block's sum over the trials is then
  // the pooled products less the trials' edges, every trial's window being
  // its own.
  const int32_t NV = X.NC;
  UseSerialBlas();
  pooled.lag_products = SpectralProductsAreCheaper(NV, maxlag, spans)
                            ? PooledSpectralLagProducts(X, spans, maxlag, progress)
                            : TrialsLagProducts(X, spans, maxlag, progress);
  if (!with_sums) return pooled;
  const std::vector<double> edges = TrialsEdgeProducts(X, spans, P);
  const std::size_t square = static_cast<std::size_t>(NV) * NV;
  const std::size_t dim = static_cast<std::size_t>(NV) * (P + 1);
  pooled.sums.resize(dim * dim);
  ForEachLaggedSum(
      NV, P, pooled.lag_products, maxlag,
      [&](int32_t l1, int32_t l2, std::vector<double>& block) {
        const double* own = &edges[BlockIndex(P, l1, l2) * square];
        std::copy(own, own + square, block.begin());
      },
      [&](std::size_t row, std::size_t column, double value) { StoreBoth(pooled.sums, dim, row, column, value); });
  return pooled;
}

LagFactor FactorLags(const std::vector<double>& sums, int32_t NV, int32_t P) {
  const int32_t n = NV * P;
  const std::size_t dim = static_cast<std::size_t>(NV) * (P + 1);
  auto lagged = [&](int32_t i, int32_t j) {
    return sums[(static_cast<std::size_t>(NV) + i) * dim + static_cast<std::size_t>(NV) + j];
  };
  LagFactor factor;
  factor.size = n;
  factor.scale.assign(n, 0.0);
  std::vector<bool> constant(n);
  for (int32_t i = 0; i < n; ++i) {
    const double diagonal = lagged(i, i);
    // A constant series is centred to exactly zero.
    constant[i] = !(diagonal > 0);
    if (!constant[i]) factor.scale[i] = 1 / std::sqrt(diagonal);
  }
  // Scaled to a unit diagonal, so that each pivot is the share of its
  // series' variance left unexplained, as in the exact path's test, and the
  // condition number is that of the problem, not of the units.
  factor.lower.assign(static_cast<std::size_t>(n) * n, 0.0);
  std::vector<double> column_sums(n, 0.0);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j <= i; ++j) {
      const double value = constant[i] || constant[j] ? (i == j ? 1.0 : 0.0)
                                                      : lagged(i, j) * factor.scale[i] * factor.scale[j];
      factor.lower[static_cast<std::size_t>(i) * n + j] = value;
      column_sums[j] += std::fabs(value);
      if (i != j) column_sums[i] += std::fabs(value);
    }
  }
  const double norm = *std::max_element(column_sums.begin(), column_sums.end());
  // Row-major lower is column-major upper: LAPACK works in place, without
  // the transposed copy that its row-major interface would make.
  const lapack_int info = LAPACKE_dpotrf(LAPACK_COL_MAJOR, 'U', n, factor.lower.data(), n);
  const int32_t factored = info > 0 ? static_cast<int32_t>(info - 1) : n;
  for (int32_t j = 0; j < factored && factor.refused < 0; ++j) {
    const double pivot = factor.lower[static_cast<std::size_t>(j) * n + j];
    if (constant[j]) {
      factor.refused = j;
      factor.refused_constant = true;
    } else if (pivot * pivot < static_cast<double>(kRelativePivotFloor)) {
      factor.refused = j;
    }
  }
  if (factor.refused < 0 && factored < n) {
    factor.refused = factored;
    factor.refused_constant = constant[factored];
  }
  if (factor.refused < 0) LAPACKE_dpocon(LAPACK_COL_MAJOR, 'U', n, factor.lower.data(), n, norm, &factor.rcond);
  return factor;
}

SweepFailure RefusalOf(const LagFactor& factor, int32_t NV) {
  const int32_t index = NV + factor.refused + 1;
  return SweepFailure(index, factor.refused_constant, WhyNotSwept(NV, index, factor.refused_constant));
}

}  // namespace arflow
