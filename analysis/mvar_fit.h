#pragma once

// The least-squares fit of the multivariate autoregressive model
//   X(t) = A_1 X(t-1) + ... + A_P X(t-P) + E(t),   cov E = Sigma,
// by sweeping the covariance of the stacked lagged samples on every lagged index.
// Element A_k[I][J] is the weight of series J at lag k in the equation of series I.

#include <cstdint>
#include <functional>
#include <stdexcept>

#include "toolkit/containers.h"

namespace arflow {

// A pivot of the lagged covariance below the sweep's floor: a series that is
// identically zero after centring, or fewer than P+1 samples.
class SweepFailure : public std::runtime_error {
 public:
  explicit SweepFailure(int32_t index);

  int32_t index() const { return index_; }

 private:
  int32_t index_;
};

// Called with the fraction of the work done, from 0 to 1.
using RunProgress = std::function<void(double fraction)>;

// Removes the column means of X (NT x NV) and fills ACMat, DIM x DIM with
// DIM = NV*(P+1), with the covariance of the stacked vectors
// (X(T), X(T-1), ..., X(T-P)) for T = P+1..NT, divided by NT (not NT-P).
// Index k*NV + I belongs to series I at lag k. Both triangles are filled.
// ACMat is created when it has no rows; otherwise it must be DIM x DIM.
void AutoCov3(Matrix& X, Matrix& ACMat, int32_t NT, int32_t NV, int32_t P,
              const RunProgress& progress = {});

// Sweeps ACMat forward on indices NV+1..NV*(P+1) in increasing order, then
// mirrors the upper triangle into the lower. Rows 1..NV then hold Sigma in
// their first NV columns and [A_1 ... A_P] after them. Throws SweepFailure
// with the index of the first pivot that is refused.
void AutoCovMatToPartial(Matrix& ACMat, int32_t NV, int32_t P, const RunProgress& progress = {});

// Creates ACFunc[1..P+1] as NV x NV: ACFunc[1] := Sigma, ACFunc[k+1] := A_k.
void AutoCovMatToFunc3(int32_t NV, int32_t P, const Matrix& ACMat, TMatMat& ACFunc);

}  // namespace arflow
