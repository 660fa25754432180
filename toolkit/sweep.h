#pragma once

// The symmetric sweep operator, the toolkit's only device for inversion and
// regression. The swept matrix is symmetric and held in its upper triangle
// (I <= J); nothing below the diagonal is read or written.

#include <cstdint>

#include "toolkit/containers.h"

namespace arflow {

// The pivot floor: the long double nearest 1e-308. A pivot of smaller magnitude
// is refused. Being nearer to 1e-308 than any double, it refuses the double
// nearest 1e-308 itself (which lies just below) and accepts the next one.
inline constexpr long double EPS2 = 1e-308L;

// Sweeps rows and columns 1 to Order of the row table M on the pivot Index,
// direction SwpDir (-1 forward, +1 reverse). A is a scratch block of at least
// Order reals; afterwards it holds the pivot's row and column as they were,
// and SwpDir at A[Index]. Returns false, touching neither M nor A, when
// |M[Index][Index]| < EPS2. An overflowing result raises FloatingPointFault.
bool Sweep1(int32_t Order, int32_t Index, int32_t SwpDir, PMatrix& M, PVector& A);

// Sweep1 on the square matrix M (order M.NR) with a scratch vector of its own.
bool Sweep(int32_t Index, int32_t SwpDir, Matrix& M);

}  // namespace arflow
