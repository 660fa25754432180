#pragma once

// A matrix of doubles in one block, row after row, indexed from 0 as the
// arrays of numeric libraries (numpy, Eigen) are, so that the front ends can
// hand it on without reshuffling.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace arflow {

struct DenseMatrix {
  int32_t rows = 0;
  int32_t cols = 0;
  std::vector<double> values;  // element (r, c) at r * cols + c

  DenseMatrix() = default;
  DenseMatrix(int32_t rows_, int32_t cols_)
      : rows(rows_), cols(cols_), values(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_)) {}

  double& operator()(int32_t r, int32_t c) { return values[Offset(r, c)]; }
  double operator()(int32_t r, int32_t c) const { return values[Offset(r, c)]; }

 private:
  std::size_t Offset(int32_t r, int32_t c) const {
    return static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c);
  }
};

}  // namespace arflow
