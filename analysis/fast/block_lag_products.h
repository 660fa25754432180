#pragma once

// The lag products of one block of samples, the pieces that the windows of a
// record are summed from (analysis/model/window_fits.h): each block's are
// computed once, however many windows share it.

#include <cstdint>
#include <vector>

#include "toolkit/containers.h"

namespace arflow {

// For the block of rows first..first+rows-1 (0-based) of Y and k = 0..maxlag,
// each NV x NV(maxlag+1), row-major, row i and column k NV + j as
// LagProducts (analysis/fast/lag_products.h) lays them out:
//   within: sum of y_i(s) y_j(s-k) over the s of the block whose s-k is in it;
//   across: the same over the first k rows of the block (all of them for a
//           lag beyond the block), whose s-k lies in the maxlag rows before
//           it (rows before row 0 count as zeros);
// and the sum of the block's samples. A window of whole blocks sums the
// within products of every block and the across products of every block but
// its first: every product whose both samples are in the window, each once,
// and, where blocks are shorter than a lag k, those of the samples s of its
// blocks after the first whose s-k lies before the window (s < first + k).
struct BlockLagProducts {
  std::vector<double> within;
  std::vector<double> across;
  std::vector<double> sum;  // NV
};

// Fills `products` (whose storage a caller of many blocks keeps) for the
// block; rows >= 1. On a contiguous copy of the block, the same bytes on
// every run. Throws FloatingPointFault for an overflow.
void ComputeBlockLagProducts(const Matrix& Y, int64_t first, int32_t rows, int32_t maxlag, BlockLagProducts& products);

}  // namespace arflow
