#pragma once

// The two statistical steps that the covariance estimation is built from.

#include "toolkit/containers.h"

namespace arflow {

// Removes from every column of X the mean of its values, the mean formed in
// long double from the values before any of them changes. A column whose
// values are all equal becomes exactly zero.
void SubtractColumnMeans(Matrix& X);

// S[I][J] := V[J]*V[I] + S[I][J] for 1 <= I <= J <= V.N: the product and the sum
// in long double, rounded once when stored. Below the diagonal nothing is touched.
void UpDateS(const Vector& V, Matrix& S);

}  // namespace arflow
