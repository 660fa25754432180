#include "analysis/fast/block_lag_products.h"

#include <Eigen/Core>

#include <algorithm>
#include <cstring>

#include "toolkit/floating_point_faults.h"

namespace arflow {

void ComputeBlockLagProducts(const Matrix& Y, int64_t first, int32_t rows, int32_t maxlag, BlockLagProducts& products) {
  const int32_t NV = Y.NC;
  const std::size_t dim = static_cast<std::size_t>(NV) * (maxlag + 1);
  // The maxlag rows before the block, then the block: lag k of row r of the
  // block is row maxlag + r - k of the buffer. Rows before the record are
  // zeros, which add nothing.
  const int32_t before = first >= maxlag ? maxlag : static_cast<int32_t>(first);
  std::vector<double> buffer(static_cast<std::size_t>(maxlag + rows) * NV, 0.0);
  for (int32_t r = maxlag - before; r < maxlag + rows; ++r) {
    // Matrix rows are 1-based.
    std::memcpy(&buffer[static_cast<std::size_t>(r) * NV], Y[static_cast<int32_t>(first - maxlag + r + 1)].data(),
                sizeof(double) * NV);
  }
  const double* block = &buffer[static_cast<std::size_t>(maxlag) * NV];

  // Every element is written below: the lags without pairs as zeros.
  products.within.resize(static_cast<std::size_t>(NV) * dim);
  products.across.resize(static_cast<std::size_t>(NV) * dim);
  products.sum.assign(NV, 0.0);
  ClearFloatingPointFaults();
  // Eigen's products, not BLAS's: each OpenBLAS call takes a buffer under
  // one lock for the process, and the windows' blocks, a few rows each, are
  // computed on every core at once, tens of calls each.
  using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  using Rows = Eigen::Map<const RowMajor>;
  using Lag = Eigen::Map<RowMajor, 0, Eigen::OuterStride<>>;
  for (int32_t k = 0; k <= maxlag; ++k) {
    // A lag beyond the block has no pair within it, and every row's across.
    Lag within(&products.within[static_cast<std::size_t>(k) * NV], NV, NV, Eigen::OuterStride<>(dim));
    Lag across(&products.across[static_cast<std::size_t>(k) * NV], NV, NV, Eigen::OuterStride<>(dim));
    if (k < rows) {
      within.noalias() = Rows(block + static_cast<std::size_t>(k) * NV, rows - k, NV).transpose() *
                         Rows(block, rows - k, NV);
    } else {
      within.setZero();
    }
    if (k > 0) {
      const int32_t reaching = std::min(k, rows);
      across.noalias() =
          Rows(block, reaching, NV).transpose() * Rows(block - static_cast<std::size_t>(k) * NV, reaching, NV);
    } else {
      across.setZero();
    }
  }
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t i = 0; i < NV; ++i) products.sum[i] += block[static_cast<std::size_t>(r) * NV + i];
  RaiseFloatingPointFaults();
}

}  // namespace arflow
