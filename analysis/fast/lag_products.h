#pragma once

// The normal equations of the least-squares MVAR fit in double, formed from
// the lag products of the whole record instead of one stacked outer product
// per sample: NT NV^2 (P+1) multiply-adds in place of NT (NV (P+1))^2 / 2.
// Shared by the fast fit and the fast order table.

#include <cstdint>
#include <vector>

#include "analysis/exact/mvar_fit.h"
#include "analysis/exact/trials.h"
#include "toolkit/containers.h"

namespace arflow {

// The lag products of the whole record: row i, column k NV + j holds
// C(k)_ij = sum x_i(s) x_j(s-k) over s = k+1..NT, k = 0..maxlag (NT > maxlag).
// Through BLAS on contiguous copies of fixed blocks of samples, the blocks'
// sums added in a fixed order: the same bytes on every run and for any
// thread count. Throws FloatingPointFault for an overflow.
std::vector<double> LagProducts(const Matrix& X, int32_t maxlag, const RunProgress& progress = {});

// The sums of the stacked vectors (x(t), x(t-1), ..., x(t-P)) times their
// transposes over t = P+1..NT, not divided: DIM x DIM, DIM = NV (P+1),
// row-major, both triangles, index k NV + i (0-based) for series i at lag k,
// the layout of the exact path's lagged covariance. `centred` holds the
// samples with their means removed (NT x NV, NT >= 2P + 1).
//
// Block (l1, l2) of it is the lag product C(l2 - l1) over a window shifted by
// l1, so the whole record's C(k) serves every block of lag distance k, less
// the few products outside its own window: at most P at each end.
// `whole` is LagProducts(centred, maxlag) with maxlag >= P.
std::vector<double> LaggedSums(const Matrix& centred, int32_t P, const std::vector<double>& whole, int32_t maxlag);

// The lag products and the lagged sums pooled over trials (analysis/exact/
// trials.h): each trial's own, every lag inside the trial, added up. With one
// span they are LagProducts(centred, maxlag) and LaggedSums(centred, P, ...,
// maxlag) themselves (maxlag < NT). Over trials, a trial's products at lags
// beyond its length are zero; each trial needs P + 1 samples. The products
// are pooled first (through the spectra of all the trials' blocks, or each
// trial's in the time domain where that is cheaper), and each block of the
// sums is the pooled products less the trials' products outside its window,
// pooled too. Every sum is cut into a fixed number of groups, each adding
// its items in order, the groups' sums added in order: the same bytes for
// any number of threads.
struct PooledSums {
  std::vector<double> lag_products;  // as LagProducts, lags 0..maxlag
  std::vector<double> sums;          // as LaggedSums; empty unless asked for
};
PooledSums PooledLaggedSums(const Matrix& centred, const std::vector<TrialSpan>& spans, int32_t P, int32_t maxlag,
                            bool with_sums, const RunProgress& progress = {});

// The Cholesky factor of the lagged block (lags 1..P) of LaggedSums, scaled
// to a unit diagonal, in the order of the exact path's sweeps: index j
// (0-based) is series j % NV at lag j / NV + 1.
struct LagFactor {
  int32_t size = 0;            // NV P
  std::vector<double> lower;   // size x size, row-major, the lower triangle
  std::vector<double> scale;   // 1 / sqrt of each unscaled diagonal element
  // The first index (0-based) whose pivot is refused, as the exact path's
  // sweep refuses it, or -1: a diagonal element of zero (a constant series),
  // or a pivot, the share of that lagged series' variance that the series
  // before it leave unexplained, below kRelativePivotFloor.
  int32_t refused = -1;
  bool refused_constant = false;
  // LAPACK's estimate of the reciprocal condition number of the scaled block.
  double rcond = 0;
};

// Factors the lagged block of `sums` (DIM x DIM as LaggedSums gives it).
// The factor is valid for the indices before `refused`.
LagFactor FactorLags(const std::vector<double>& sums, int32_t NV, int32_t P);

// The SweepFailure of the exact path for the refused index of `factor`.
SweepFailure RefusalOf(const LagFactor& factor, int32_t NV);

}  // namespace arflow
