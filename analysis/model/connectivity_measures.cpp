#include "analysis/model/connectivity_measures.h"

#include <Eigen/Dense>
#include <complex>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "toolkit/floating_point_faults.h"
#include "toolkit/parallel_for.h"

namespace arflow {

namespace {

using ComplexMatrix = Eigen::Matrix<std::complex<double>, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using ConstMap = Eigen::Map<const ComplexMatrix>;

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
      for (int32_t k = 0; k < NV; ++k) row += std::norm(r.h[r.Index(t, i, k)]) * weights[k];
      for (int32_t j = 0; j < NV; ++j) shares[r.Index(t, i, j)] = std::norm(r.h[r.Index(t, i, j)]) * weights[j] / row;
    }
  });
}

// |M_ij|² / (M_ii M_jj) of M = C Cᴴ, from its lower half.
void NormalizedSquares(const ComplexMatrix& c, int32_t t, const FrequencyResponse& r, std::vector<double>& out) {
  Eigen::MatrixXcd m = Eigen::MatrixXcd::Zero(c.rows(), c.rows());
  m.selfadjointView<Eigen::Lower>().rankUpdate(c);
  for (int32_t i = 0; i < r.series; ++i) {
    for (int32_t j = 0; j <= i; ++j) {
      const double value = std::norm(m(i, j)) / (m(i, i).real() * m(j, j).real());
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
  return RowShares(response, std::vector<double>(response.series, 1.0));
}

std::vector<double> GeneralizedDirectedTransferFunction(const FrequencyResponse& response, const DenseMatrix& sigma) {
  std::vector<double> variances(response.series);
  for (int32_t k = 0; k < response.series; ++k) variances[k] = sigma(k, k);
  return RowShares(response, variances);
}

std::vector<double> FullFrequencyDirectedTransferFunction(const FrequencyResponse& response) {
  const int32_t NV = response.series;
  // The row sums over every frequency, in a fixed order on one thread.
  ClearFloatingPointFaults();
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
  std::vector<double> values = FullFrequencyDirectedTransferFunction(response);
  const std::vector<double> partial = PartialCoherence(response, sigma);
  for (std::size_t e = 0; e < values.size(); ++e) values[e] *= partial[e];
  return values;
}

// S = H Σ Hᴴ = (H L)(H L)ᴴ.
std::vector<double> Coherence(const FrequencyResponse& response, const DenseMatrix& sigma) {
  const Eigen::MatrixXcd l = CholeskyOf(sigma).cast<std::complex<double>>();
  const int32_t NV = response.series;
  return ForEachFrequency(response, [&](int32_t t, std::vector<double>& values) {
    const ComplexMatrix c = ConstMap(&response.h[response.Index(t, 0, 0)], NV, NV) * l;
    NormalizedSquares(c, t, response, values);
  });
}

// G = Āᴴ Σ⁻¹ Ā = Bᴴ B with B = L⁻¹ Ā: C Cᴴ with C = Bᴴ.
std::vector<double> PartialCoherence(const FrequencyResponse& response, const DenseMatrix& sigma) {
  const Eigen::MatrixXcd l = CholeskyOf(sigma).cast<std::complex<double>>();
  const int32_t NV = response.series;
  return ForEachFrequency(response, [&](int32_t t, std::vector<double>& values) {
    const Eigen::MatrixXcd b =
        l.triangularView<Eigen::Lower>().solve(ConstMap(&response.abar[response.Index(t, 0, 0)], NV, NV));
    NormalizedSquares(b.adjoint(), t, response, values);
  });
}

}  // namespace arflow
