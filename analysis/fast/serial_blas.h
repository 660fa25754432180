#pragma once

namespace arflow {

// BLAS and LAPACK run inside arflow's own threads, each call on one core:
// OpenBLAS's own threads would only compete with them, and would make the
// sums depend on their number. The threads that OpenBLAS starts when it is
// loaded are ended before main. Called before any use of BLAS or LAPACK.
//
// OpenBLAS takes a working buffer of 128 MB for each thread that calls it at
// once, the first time, and where the system refuses that memory it asks
// again, forever, instead of failing. So the first call makes sure the
// memory is there, throwing std::bad_alloc when it isn't, and has OpenBLAS
// take one buffer for each of ThreadLimit() threads while it is.
void UseSerialBlas();

}  // namespace arflow
