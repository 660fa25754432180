#pragma once

// The least-squares fit of the multivariate autoregressive model
//   X(t) = A_1 X(t-1) + ... + A_P X(t-P) + E(t),   cov E = Sigma,
// by sweeping the covariance of the stacked lagged samples on every lagged index.
// Element A_k[I][J] is the weight of series J at lag k in the equation of series I.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "analysis/exact/model_refusal.h"
#include "analysis/exact/trials.h"
#include "toolkit/containers.h"
#include "toolkit/progress.h"

namespace arflow {

// A lagged covariance that can't be swept: a series without variance, a
// lagged series that is, to rounding, a combination of the ones swept before
// it, or fewer than P+1 samples. what() is the message for the user: where the
// pivot fell below the sweep's floor, "Failed partial inverse sweep# N", a line
// break and the explanation; otherwise the explanation alone.
class SweepFailure : public ModelRefusal {
 public:
  SweepFailure(int32_t index, bool below_floor, const std::string& explanation);

  int32_t index() const { return index_; }
  bool below_floor() const { return below_floor_; }
  const std::string& explanation() const { return explanation_; }
  // The explanation first, then, where the pivot fell below the floor, the
  // sweep's line in parentheses: "series 2 is constant (Failed partial
  // inverse sweep# 7)", for the command line's one line a file.
  std::string ExplanationFirst() const;

 private:
  int32_t index_;
  bool below_floor_;
  std::string explanation_;
};

// Why the lagged index `index` (NV+1 .. NV(P+1)) can't be swept, for
// SweepFailure: its series is constant; at lag 1, a combination of the other
// series at that lag (as an average reference makes); at a later lag, a
// combination of earlier values (as a generated sine or ramp makes).
std::string WhyNotSwept(int32_t NV, int32_t index, bool constant);

// A pivot below this share of the diagonal element it had before any sweep
// means the lagged series is a combination of those swept before it; see
// SweepLaggedIndex.
inline constexpr long double kRelativePivotFloor = 1e-12L;

// Removes the column means of X (NT x NV) and fills ACMat, DIM x DIM with
// DIM = NV*(P+1), with the covariance of the stacked vectors
// (X(T), X(T-1), ..., X(T-P)) for T = P+1..NT, divided by NT (not NT-P).
// Index k*NV + I belongs to series I at lag k. Both triangles are filled.
// ACMat is created when it has no rows; otherwise it must be DIM x DIM.
void AutoCov3(Matrix& X, Matrix& ACMat, int32_t NT, int32_t NV, int32_t P,
              const RunProgress& progress = {});

// The same over trials (analysis/exact/trials.h): X is centred as
// trials.demeaning says, and the stacked vectors are those of
// T = first+P..last of each trial, trial after trial in their order, so that
// no product spans two trials; each element's products in long double in that
// order, and one division by NT, the samples of all trials. With one trial
// (or none given) and kTrial, the covariance above, to the bit.
void AutoCov3(Matrix& X, Matrix& ACMat, int32_t NT, int32_t NV, int32_t P, const Trials& trials,
              const RunProgress& progress = {});

// Sweeps the lagged covariance ACMat (index k*NV + I for series I at lag k,
// its upper triangle, order ACMat.NR) forward on the lagged index `index`,
// after two tests of its pivot: the sweep's floor (|pivot| < EPS2) and the
// relative test, pivot < kRelativePivotFloor * unswept_diagonal, where
// unswept_diagonal is ACMat[index][index] as it was before any sweep. The
// relative test finds what rounding hides from the floor: a lagged series
// that is, to rounding, a combination of those swept before it (an average
// reference, two equal series, one series a multiple of another plus a
// constant). Sweeps of different indices commute, so it serves any order of
// sweeping, one index at a time. A refused pivot throws SweepFailure, with
// ACMat untouched, explained as "series 2 is constant" when unswept_diagonal
// itself is below the floor, and otherwise by WhyNotSwept, at lag 1 as
//   series 5 at lag 1 is a linear combination of the other series (an
//   average reference does this): leave one series out
// (on one line). The arithmetic of the sweep is Sweep's, unchanged.
void SweepLaggedIndex(Matrix& ACMat, int32_t NV, int32_t index, real unswept_diagonal);

// The pivots that AutoCovMatToPartial sweeps as one block.
inline constexpr int32_t kPivotsPerBlock = 16;

// Sweeps ACMat forward on indices NV+1..NV*(P+1) in increasing order, then
// mirrors the upper triangle into the lower. Rows 1..NV then hold Sigma in
// their first NV columns and [A_1 ... A_P] after them. The result, and the
// SweepFailure or FloatingPointFault of the first pivot that fails, are those
// of SweepLaggedIndex on each index in turn, to the bit; the sweep runs in
// blocks of kPivotsPerBlock pivots on up to ThreadLimit() threads.
void AutoCovMatToPartial(Matrix& ACMat, int32_t NV, int32_t P, const RunProgress& progress = {});

// Creates ACFunc[1..P+1] as NV x NV: ACFunc[1] := Sigma, ACFunc[k+1] := A_k.
void AutoCovMatToFunc3(int32_t NV, int32_t P, const Matrix& ACMat, TMatMat& ACFunc);

}  // namespace arflow
