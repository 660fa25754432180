#pragma once

#include <initializer_list>

#include "toolkit/containers.h"

namespace arflow::testing_matrices {

// An nr x nc matrix holding values row by row.
inline Matrix MatrixOf(int nr, int nc, std::initializer_list<real> by_rows) {
  Matrix m;
  Create1(nr, nc, m);
  auto it = by_rows.begin();
  for (int i = 1; i <= nr; ++i)
    for (int j = 1; j <= nc; ++j) m[i][j] = *it++;
  return m;
}

}  // namespace arflow::testing_matrices
