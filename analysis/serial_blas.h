#pragma once

namespace arflow {

// BLAS and LAPACK run inside arflow's own threads, each call on one core:
// OpenBLAS's own threads would only compete with them, and would make the
// sums depend on their number. Called before any use of BLAS or LAPACK;
// the setting holds for the whole process.
void UseSerialBlas();

}  // namespace arflow
