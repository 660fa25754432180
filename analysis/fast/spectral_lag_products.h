#pragma once

// The lag products of a long record through short FFTs: each block of L
// samples, with the maxlag before it, is transformed at a length N >= L +
// maxlag, so that the circular correlation of the block with its history
// is the plain one, and the blocks' cross spectra are summed per frequency by
// complex matrix products. For maxlag of 8 or more this takes a fraction of
// the multiply-adds of the products in the time domain: about
// 4 NV^2 (N/2+1) / L per sample instead of NV^2 (maxlag+1).

#include <cstdint>
#include <vector>

#include "analysis/exact/mvar_fit.h"
#include "analysis/exact/trials.h"
#include "toolkit/containers.h"

namespace arflow {

// Whether the spectral sums cost fewer operations than the time domain's.
bool SpectralProductsAreCheaper(int32_t NV, int32_t maxlag);

// The same for the trials' products (PooledSpectralLagProducts) against
// each trial's in the time domain.
bool SpectralProductsAreCheaper(int32_t NV, int32_t maxlag, const std::vector<TrialSpan>& spans);

// Row i, column k NV + j: the sum of x_i(t) x_j(t-k) over t = maxlag+1..NT,
// k = 0..maxlag (NT > maxlag). Fixed blocks summed in fixed chunks, in a
// fixed order, with serial BLAS and FFTW's estimated plans: the same bytes
// on every run and for any thread count. The rounding is that of the FFT,
// a few units of double's precision relative to the products' own scale.
std::vector<double> SpectralLagProducts(const Matrix& X, int32_t maxlag, const RunProgress& progress = {});

// Row i, column k NV + j: the sum over the trials of x_i(s) x_j(s-k) over
// each trial's s = k+1..n, k = 0..maxlag, every lag inside its trial (zero at
// lags beyond a trial's length). The trials' blocks are the record's, each
// block's history cut at its trial's first sample, and all of them summed
// per frequency before one transform back to the lags: the transforms back,
// once per trial, would cost more than the products.
std::vector<double> PooledSpectralLagProducts(const Matrix& X, const std::vector<TrialSpan>& spans, int32_t maxlag,
                                              const RunProgress& progress = {});

}  // namespace arflow
