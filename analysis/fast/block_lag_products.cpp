#include "analysis/fast/block_lag_products.h"

#include <cblas.h>

#include <algorithm>
#include <cstring>

#include "analysis/fast/serial_blas.h"
#include "toolkit/floating_point_faults.h"

namespace arflow {

BlockLagProducts BlockLagProductsOf(const Matrix& Y, int64_t first, int32_t rows, int32_t maxlag) {
  UseSerialBlas();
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

  BlockLagProducts products;
  products.within.assign(static_cast<std::size_t>(NV) * dim, 0.0);
  products.across.assign(static_cast<std::size_t>(NV) * dim, 0.0);
  products.sum.assign(NV, 0.0);
  ClearFloatingPointFaults();
  for (int32_t k = 0; k <= maxlag; ++k) {
    // A lag beyond the block has no pair within it, and every row's across.
    if (k < rows) {
      cblas_dgemm(CblasRowMajor, CblasTrans, CblasNoTrans, NV, NV, rows - k, 1.0,
                  block + static_cast<std::size_t>(k) * NV, NV, block, NV, 0.0,
                  &products.within[static_cast<std::size_t>(k) * NV], static_cast<int>(dim));
    }
    if (k > 0) {
      cblas_dgemm(CblasRowMajor, CblasTrans, CblasNoTrans, NV, NV, std::min(k, rows), 1.0, block, NV,
                  block - static_cast<std::size_t>(k) * NV, NV, 0.0, &products.across[static_cast<std::size_t>(k) * NV],
                  static_cast<int>(dim));
    }
  }
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t i = 0; i < NV; ++i) products.sum[i] += block[static_cast<std::size_t>(r) * NV + i];
  RaiseFloatingPointFaults();
  return products;
}

}  // namespace arflow
