#pragma once

// The eigenvalues of a model's NV*P companion matrix
//   [A_1 A_2 ... A_P]
//   [ I   0  ...  0 ]
//   [ 0   I  ...  0 ]
//   [ ...           ]
// each list ordered by modulus, largest first (a conjugate pair with the
// positive imaginary part first).

#include <complex>
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/model/var_model.h"

namespace arflow {

// Every eigenvalue, by LAPACK on the formed matrix, O((NV P)^3): dgeev's
// balancing and Hessenberg reduction, then the double-shift QR up to NV*P
// 360, dgeev's multishift QR above.
// Throws std::runtime_error when LAPACK fails.
std::vector<std::complex<double>> AllCompanionEigenvalues(const VarModel& model);

// The `count` eigenvalues of largest modulus (count < NV*P - 2), by
// implicitly restarted Arnoldi iteration (Spectra) on the companion operator
// without forming it: each product costs one NV x NV*P product with
// [A_1 ... A_P] and a shift. Each is converged to a residual of 1e-13 of its
// modulus. None when the iteration does not converge.
std::optional<std::vector<std::complex<double>>> LargestCompanionEigenvalues(const VarModel& model, int32_t count);

// The largest modulus alone, as a model of every window needs it: by the
// iteration above for one eigenvalue (a quarter of dgeev's time at 16 series
// and order 8), by dgeev for a small matrix or should it not converge.
double LargestCompanionModulus(const VarModel& model);

}  // namespace arflow
