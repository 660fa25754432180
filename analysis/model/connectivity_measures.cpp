/*
 * Computes PDC, the DTF family and the coherences from a frequency response's per-frequency
 * matrices h and abar. The share measures go through two helpers that normalize each column or
 * each weighted row. Coherence and partial coherence factor Σ once by Cholesky, then at each
 * frequency apply a BLAS triangular product or solve and a Hermitian rank-k product, and normalize
 * its lower half. ForEachFrequency runs every frequency through ParallelFor. Each call writes only
 * that frequency's NV×NV slice, so threads share only read-only inputs.
 */
#include "analysis/model/connectivity_measures.h"

#include <cblas.h>

#include <Eigen/Dense>
#include <complex>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "analysis/fast/serial_blas.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/parallel_for.h"

namespace arflow {

namespace {

// The lower Cholesky factor L of Σ = L Lᵀ.
Eigen::MatrixXd CholeskyOf(const DenseMatrix& sigma) {
  Eigen::MatrixXd s(sigma.rows, sigma.cols);
  for (int32_t i = 0; i < s.rows(); ++i)
    for (int32_t j = 0; j < s.cols(); ++j) s(i, j) = sigma(i, j);
  const Eigen::LLT<Eigen::MatrixXd> factor(s);
  if (factor.info() != Eigen::Success) {
    throw std::invalid_argument(
        "the model's noise covariance is not positive definite, so its coherences are undefined");
  }
  return factor.matrixL();
}

// Runs body(t) for every frequency on every core: each frequency writes only
// its own part of the values, so the result is the same for any number of
// threads. Each thread tests its own fault flags.
std::vector<double> ForEachFrequency(const FrequencyResponse& r, const std::function<void(int32_t, std::vector<double>&)>& body) {
  // Sized n_freqs × NV × NV, in the r.Index layout that every body writes into.
  std::vector<double> values(static_cast<std::size_t>(r.n_freqs) * r.series * r.series);
  ParallelFor(r.n_freqs, [&](int32_t t) {
    ClearFloatingPointFaults();
    body(t, values);
    RaiseFloatingPointFaults();
  });
  return values;
}

// |X_ij|² / Σ_k |X_kj|²: the share of column j.
std::vector<double> ColumnShares(const FrequencyResponse& r, const std::vector<std::complex<double>>& x) {
  const int32_t NV = r.series;
  return ForEachFrequency(r, [&](int32_t t, std::vector<double>& shares) {
    for (int32_t j = 0; j < NV; ++j) {
      double column = 0;
      // Sum over the targets k of source j's column; shares of 1 and 3 give 0.25 and 0.75.
      for (int32_t k = 0; k < NV; ++k) column += std::norm(x[r.Index(t, k, j)]);
      for (int32_t i = 0; i < NV; ++i) shares[r.Index(t, i, j)] = std::norm(x[r.Index(t, i, j)]) / column;
    }
  });
}

// |H_ij|² w_j / Σ_k |H_ik|² w_k: the share of row i, weights w.
std::vector<double> RowShares(const FrequencyResponse& r, const std::vector<double>& weights) {
  const int32_t NV = r.series;
  return ForEachFrequency(r, [&](int32_t t, std::vector<double>& shares) {
    for (int32_t i = 0; i < NV; ++i) {
      double row = 0;
      // Weighted sum over the sources k of target i's row; every measure built on this divides
      // each entry by it.
      for (int32_t k = 0; k < NV; ++k) row += std::norm(r.h[r.Index(t, i, k)]) * weights[k];
      for (int32_t j = 0; j < NV; ++j) shares[r.Index(t, i, j)] = std::norm(r.h[r.Index(t, i, j)]) * weights[j] / row;
    }
  });
}

// L of Σ = L Lᵀ as a complex row-major matrix, for BLAS.
std::vector<std::complex<double>> ComplexCholeskyOf(const DenseMatrix& sigma) {
  const Eigen::MatrixXd l = CholeskyOf(sigma);
  std::vector<std::complex<double>> values(static_cast<std::size_t>(l.rows()) * l.cols());
  for (int32_t i = 0; i < l.rows(); ++i)
    for (int32_t j = 0; j < l.cols(); ++j) values[static_cast<std::size_t>(i) * l.cols() + j] = l(i, j);
  return values;
}

// |M_ij|² / (M_ii M_jj) of a Hermitian M, from its lower half (row-major).
void NormalizedSquares(const std::vector<std::complex<double>>& m, int32_t t, const FrequencyResponse& r,
                       std::vector<double>& out) {
  const int32_t NV = r.series;
  const auto at = [&](int32_t i, int32_t j) { return m[static_cast<std::size_t>(i) * NV + j]; };
  for (int32_t i = 0; i < NV; ++i) {
    // zherk with CblasLower fills only the lower half, so only j ≤ i is read and each value is
    // mirrored into both (i, j) and (j, i). On the diagonal the value is 1.
    for (int32_t j = 0; j <= i; ++j) {
      const double value = std::norm(at(i, j)) / (at(i, i).real() * at(j, j).real());
      out[r.Index(t, i, j)] = value;
      out[r.Index(t, j, i)] = value;
    }
  }
}

}  // namespace

std::vector<double> PartialDirectedCoherence(const FrequencyResponse& response) {
  return ColumnShares(response, response.abar);
}

std::vector<double> DirectedTransferFunction(const FrequencyResponse& response) {
  // Unit weights turn the weighted row shares into the plain DTF.
  return RowShares(response, std::vector<double>(response.series, 1.0));
}

std::vector<double> GeneralizedDirectedTransferFunction(const FrequencyResponse& response, const DenseMatrix& sigma) {
  std::vector<double> variances(response.series);
  // The weights are the noise variances Σ_kk, giving gDTF.
  for (int32_t k = 0; k < response.series; ++k) variances[k] = sigma(k, k);
  return RowShares(response, variances);
}

std::vector<double> FullFrequencyDirectedTransferFunction(const FrequencyResponse& response) {
  const int32_t NV = response.series;
  // The row sums over every frequency, in a fixed order on one thread.
  ClearFloatingPointFaults();
  // Summed serially in a fixed order, so the totals, and every ffDTF value, are the same for any
  // thread count.
  std::vector<double> totals(NV, 0.0);
  for (int32_t i = 0; i < NV; ++i)
    for (int32_t t = 0; t < response.n_freqs; ++t)
      for (int32_t k = 0; k < NV; ++k) totals[i] += std::norm(response.h[response.Index(t, i, k)]);
  RaiseFloatingPointFaults();
  return ForEachFrequency(response, [&](int32_t t, std::vector<double>& values) {
    for (int32_t i = 0; i < NV; ++i)
      for (int32_t j = 0; j < NV; ++j)
        values[response.Index(t, i, j)] = std::norm(response.h[response.Index(t, i, j)]) / totals[i];
  });
}

std::vector<double> DirectDirectedTransferFunction(const FrequencyResponse& response, const DenseMatrix& sigma) {
  return DirectDirectedTransferFunction(FullFrequencyDirectedTransferFunction(response),
                                        PartialCoherence(response, sigma));
}

std::vector<double> DirectDirectedTransferFunction(std::vector<double> ffdtf, const std::vector<double>& partial) {
  // Multiplies element by element, so both vectors must share the response's layout and size.
  for (std::size_t e = 0; e < ffdtf.size(); ++e) ffdtf[e] *= partial[e];
  return ffdtf;
}

// S = H Σ Hᴴ = C Cᴴ with C = H L.
std::vector<double> Coherence(const FrequencyResponse& response, const DenseMatrix& sigma) {
  // L is computed once, before the parallel loop, and only read by the threads.
  const std::vector<std::complex<double>> l = ComplexCholeskyOf(sigma);
  const int32_t NV = response.series;
  const std::complex<double> one = 1.0;
  // Called before the per-frequency loop, whose BLAS calls run inside ParallelFor's threads.
  UseSerialBlas();
  return ForEachFrequency(response, [&](int32_t t, std::vector<double>& values) {
    // A private copy of frequency t's H, because ztrmm overwrites its operand in place.
    std::vector<std::complex<double>> c(&response.h[response.Index(t, 0, 0)],
                                        &response.h[response.Index(t, 0, 0)] + static_cast<std::size_t>(NV) * NV);
    // Right-multiplies by the lower triangle: C = H L, so C Cᴴ = H Σ Hᴴ.
    cblas_ztrmm(CblasRowMajor, CblasRight, CblasLower, CblasNoTrans, CblasNonUnit, NV, NV, &one, l.data(), NV,
                c.data(), NV);
    std::vector<std::complex<double>> s(c.size());
    // S = C Cᴴ, lower half only.
    cblas_zherk(CblasRowMajor, CblasLower, CblasNoTrans, NV, NV, 1.0, c.data(), NV, 0.0, s.data(), NV);
    NormalizedSquares(s, t, response, values);
  });
}

// G = Āᴴ Σ⁻¹ Ā = Bᴴ B with B = L⁻¹ Ā.
std::vector<double> PartialCoherence(const FrequencyResponse& response, const DenseMatrix& sigma) {
  const std::vector<std::complex<double>> l = ComplexCholeskyOf(sigma);
  const int32_t NV = response.series;
  const std::complex<double> one = 1.0;
  UseSerialBlas();
  return ForEachFrequency(response, [&](int32_t t, std::vector<double>& values) {
    // A private copy of frequency t's Ā, because ztrsm solves in place.
    std::vector<std::complex<double>> b(&response.abar[response.Index(t, 0, 0)],
                                        &response.abar[response.Index(t, 0, 0)] + static_cast<std::size_t>(NV) * NV);
    // Solves L B = Ā from the left, so B = L⁻¹ Ā.
    cblas_ztrsm(CblasRowMajor, CblasLeft, CblasLower, CblasNoTrans, CblasNonUnit, NV, NV, &one, l.data(), NV,
                b.data(), NV);
    std::vector<std::complex<double>> g(b.size());
    // The conjugate transpose gives G = Bᴴ B = Āᴴ L⁻ᴴ L⁻¹ Ā = Āᴴ Σ⁻¹ Ā, lower half only.
    cblas_zherk(CblasRowMajor, CblasLower, CblasConjTrans, NV, NV, 1.0, b.data(), NV, 0.0, g.data(), NV);
    NormalizedSquares(g, t, response, values);
  });
}

}  // namespace arflow
