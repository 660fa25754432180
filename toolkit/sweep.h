#pragma once

// The symmetric sweep operator, the toolkit's only device for inversion and
// regression. The swept matrix is symmetric and held in its upper triangle
// (I <= J); nothing below the diagonal is read or written.

#include <cstdint>
#include <functional>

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

// Asked before each pivot of SweepBlock whether to sweep it, while the
// block's square (its pivots' rows and columns among themselves, the diagonal
// among them) holds every earlier pivot's sweep.
using PivotTest = std::function<bool(int32_t Index)>;

// Sweeps M (order Order) on the pivots First..Last, in increasing order, and
// leaves the very bits that Sweep1 on each of them in turn would leave: every
// element gets the same operations in the same order. The work differs:
// first the block's square gets its pivots one after another; then the
// elements that pair an index outside the block with a pivot of it, which
// need only the square's values besides their own, index by index, the
// indices shared among up to `threads` threads; then the rest of the
// triangle gets all of the pivots, row by row while the row is in cache, the
// rows shared among the threads. A pivot below EPS2 or refused by `accept`
// stops the block: the pivots before it are then swept whole, their faults
// raised, and the returned index is that pivot's (Last + 1 when all were
// swept), with the refused pivot's row and column untouched. An overflow
// raises FloatingPointFault as Sweep1 would, at the latest once the block is
// done, the same fault for any number of threads.
int32_t SweepBlock(int32_t Order, int32_t First, int32_t Last, int32_t SwpDir, PMatrix& M, const PivotTest& accept,
                   int32_t threads);

}  // namespace arflow
