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
template <typename Store>
void ForEachLaggedSum(const Matrix& X, int32_t P, const std::vector<double>& whole, int32_t maxlag, Store store) {
  const int32_t NT = X.NR;
  const int32_t NV = X.NC;
  const std::size_t stride = static_cast<std::size_t>(NV) * (maxlag + 1);

  // Block (l1, l2), l1 <= l2, sums x(s) x(s-k)', k = l2 - l1, over the
  // window s = P+1-l1..NT-l1: the whole record's sum less the P - l2
  // products before the window and the l1 after it.
  ClearFloatingPointFaults();
  std::vector<double> block(static_cast<std::size_t>(NV) * NV);
  for (int32_t l1 = 0; l1 <= P; ++l1) {
    for (int32_t l2 = l1; l2 <= P; ++l2) {
      const int32_t k = l2 - l1;
      std::fill(block.begin(), block.end(), 0.0);
      AddProducts(X, k, k + 1, P - l1, block.data(), NV);
      AddProducts(X, k, NT - l1 + 1, NT, block.data(), NV);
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

}  // namespace

std::vector<double> LaggedSums(const Matrix& X, int32_t P, const std::vector<double>& whole, int32_t maxlag) {
  const std::size_t dim = static_cast<std::size_t>(X.NC) * (P + 1);
  std::vector<double> sums(dim * dim);
  ForEachLaggedSum(X, P, whole, maxlag, [&](std::size_t row, std::size_t column, double value) {
    sums[row * dim + column] = value;
    sums[column * dim + row] = value;
  });
  return sums;
}

namespace {

// The trials pooled in 8 groups: enough to keep the cores of a workstation
// busy, each group's partial sums (two DIM-square matrices at most) in
// memory beside the samples.
constexpr int32_t kTrialGroups = 8;

// sums += the stacked vectors' products of t = P+1..NT, directly, for a
// trial too short for LaggedSums (NT < 2P + 1).
void AddStackedProducts(const Matrix& X, int32_t P, std::vector<double>& sums) {
  const int32_t NV = X.NC;
  const std::size_t dim = static_cast<std::size_t>(NV) * (P + 1);
  std::vector<double> v(dim);
  for (int32_t t = P + 1; t <= X.NR; ++t) {
    for (int32_t lag = 0; lag <= P; ++lag)
      for (int32_t i = 0; i < NV; ++i) v[static_cast<std::size_t>(lag) * NV + i] = X[t - lag][i + 1];
    for (std::size_t r = 0; r < dim; ++r)
      for (std::size_t c = 0; c < dim; ++c) sums[r * dim + c] += v[r] * v[c];
  }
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
  const int32_t NV = X.NC;
  const std::size_t stride = static_cast<std::size_t>(NV) * (maxlag + 1);
  const std::size_t products_size = static_cast<std::size_t>(NV) * stride;
  const std::size_t dim = static_cast<std::size_t>(NV) * (P + 1);
  // The sums are symmetric to the bit, every trial's and so every group's:
  // the groups hold their upper triangles alone, row after row, and the
  // lower is the upper's mirror.
  const std::size_t triangle_size = with_sums ? dim * (dim + 1) / 2 : 0;
  const auto in_triangle = [dim](std::size_t row, std::size_t column) {
    return row * dim - row * (row - 1) / 2 + (column - row);
  };
  std::vector<double> total = GroupedSum<double>(
      static_cast<int64_t>(spans.size()), kTrialGroups, products_size + triangle_size,
      [&](int64_t from, int64_t to, std::vector<double>& sum) {
        for (int64_t k = from; k < to; ++k) {
          // A copy, for the samples are shared (a model's whiteness test may
          // read them on several threads at once).
          const Matrix x = CopyOfTrial(X, spans[static_cast<std::size_t>(k)]);
          const int32_t lags = std::min(maxlag, x.NR - 1);
          // A short trial fills few of a batch's transforms: the time
          // domain's products may then be the cheaper.
          const std::vector<double> products =
              LagProductsBy(x, lags, SpectralProductsAreCheaper(NV, lags, x.NR), {});
          const std::size_t trial_stride = static_cast<std::size_t>(NV) * (lags + 1);
          for (int32_t i = 0; i < NV; ++i)
            for (std::size_t c = 0; c < trial_stride; ++c) sum[i * stride + c] += products[i * trial_stride + c];
          if (!with_sums) continue;
          double* sums = &sum[products_size];
          if (x.NR >= 2 * P + 1) {
            // The trial's LaggedSums added element by element as they are
            // found, without a matrix of the trial's own.
            ForEachLaggedSum(x, P, products, lags, [&](std::size_t row, std::size_t column, double value) {
              sums[in_triangle(row, column)] += value;
            });
          } else {
            std::vector<double> trial_sums(dim * dim, 0.0);
            AddStackedProducts(x, P, trial_sums);
            for (std::size_t row = 0; row < dim; ++row)
              for (std::size_t column = row; column < dim; ++column)
                sums[in_triangle(row, column)] += trial_sums[row * dim + column];
          }
        }
      },
      progress);
  if (with_sums) {
    pooled.sums.resize(dim * dim);
    for (std::size_t row = 0; row < dim; ++row) {
      for (std::size_t column = row; column < dim; ++column) {
        const double value = total[products_size + in_triangle(row, column)];
        pooled.sums[row * dim + column] = value;
        pooled.sums[column * dim + row] = value;
      }
    }
  }
  total.resize(products_size);
  total.shrink_to_fit();
  pooled.lag_products = std::move(total);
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
