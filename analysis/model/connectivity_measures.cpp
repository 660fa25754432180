#include "analysis/model/connectivity_measures.h"

#include <Eigen/Dense>
#include <complex>
#include <cstdint>

#include "toolkit/floating_point_faults.h"

namespace arflow {

namespace {

using ComplexMatrix = Eigen::Matrix<std::complex<double>, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using ConstMap = Eigen::Map<const ComplexMatrix>;

Eigen::MatrixXd SigmaOf(const DenseMatrix& sigma) {
  Eigen::MatrixXd s(sigma.rows, sigma.cols);
  for (int32_t i = 0; i < s.rows(); ++i)
    for (int32_t j = 0; j < s.cols(); ++j) s(i, j) = sigma(i, j);
  return s;
}

// w_k |X_ij|² / Σ_k w_k |X_kj|²: the share of column j, weights w (or 1).
std::vector<double> ColumnShares(const FrequencyResponse& r, const std::vector<std::complex<double>>& x) {
  const int32_t NV = r.series;
  std::vector<double> shares(x.size());
  for (int32_t t = 0; t < r.n_freqs; ++t) {
    for (int32_t j = 0; j < NV; ++j) {
      double column = 0;
      for (int32_t k = 0; k < NV; ++k) column += std::norm(x[r.Index(t, k, j)]);
      for (int32_t i = 0; i < NV; ++i) shares[r.Index(t, i, j)] = std::norm(x[r.Index(t, i, j)]) / column;
    }
  }
  return shares;
}

// |X_ij|² w_j / Σ_k |X_ik|² w_k: the share of row i, weights w.
std::vector<double> RowShares(const FrequencyResponse& r, const std::vector<double>& weights) {
  const int32_t NV = r.series;
  std::vector<double> shares(r.h.size());
  for (int32_t t = 0; t < r.n_freqs; ++t) {
    for (int32_t i = 0; i < NV; ++i) {
      double row = 0;
      for (int32_t k = 0; k < NV; ++k) row += std::norm(r.h[r.Index(t, i, k)]) * weights[k];
      for (int32_t j = 0; j < NV; ++j) shares[r.Index(t, i, j)] = std::norm(r.h[r.Index(t, i, j)]) * weights[j] / row;
    }
  }
  return shares;
}

// |M_ij|² / (M_ii M_jj) of a Hermitian M(f) with a positive diagonal.
void NormalizedSquares(const ComplexMatrix& m, int32_t t, const FrequencyResponse& r, std::vector<double>& out) {
  for (int32_t i = 0; i < r.series; ++i)
    for (int32_t j = 0; j < r.series; ++j)
      out[r.Index(t, i, j)] = std::norm(m(i, j)) / (m(i, i).real() * m(j, j).real());
}

// Runs `compute` with the fault flags cleared before and tested after.
template <typename Compute>
std::vector<double> Checked(Compute compute) {
  ClearFloatingPointFaults();
  std::vector<double> values = compute();
  RaiseFloatingPointFaults();
  return values;
}

}  // namespace

std::vector<double> PartialDirectedCoherence(const FrequencyResponse& response) {
  return Checked([&] { return ColumnShares(response, response.abar); });
}

std::vector<double> DirectedTransferFunction(const FrequencyResponse& response) {
  return Checked([&] { return RowShares(response, std::vector<double>(response.series, 1.0)); });
}

std::vector<double> GeneralizedDirectedTransferFunction(const FrequencyResponse& response, const DenseMatrix& sigma) {
  return Checked([&] {
    std::vector<double> variances(response.series);
    for (int32_t k = 0; k < response.series; ++k) variances[k] = sigma(k, k);
    return RowShares(response, variances);
  });
}

std::vector<double> FullFrequencyDirectedTransferFunction(const FrequencyResponse& response) {
  return Checked([&] {
    const int32_t NV = response.series;
    std::vector<double> values(response.h.size());
    for (int32_t i = 0; i < NV; ++i) {
      double total = 0;
      for (int32_t t = 0; t < response.n_freqs; ++t)
        for (int32_t k = 0; k < NV; ++k) total += std::norm(response.h[response.Index(t, i, k)]);
      for (int32_t t = 0; t < response.n_freqs; ++t)
        for (int32_t j = 0; j < NV; ++j)
          values[response.Index(t, i, j)] = std::norm(response.h[response.Index(t, i, j)]) / total;
    }
    return values;
  });
}

std::vector<double> DirectDirectedTransferFunction(const FrequencyResponse& response, const DenseMatrix& sigma) {
  std::vector<double> values = FullFrequencyDirectedTransferFunction(response);
  const std::vector<double> partial = PartialCoherence(response, sigma);
  for (std::size_t e = 0; e < values.size(); ++e) values[e] *= partial[e];
  return values;
}

std::vector<double> Coherence(const FrequencyResponse& response, const DenseMatrix& sigma) {
  return Checked([&] {
    const Eigen::MatrixXd s = SigmaOf(sigma);
    const int32_t NV = response.series;
    std::vector<double> values(response.h.size());
    for (int32_t t = 0; t < response.n_freqs; ++t) {
      const ConstMap h(&response.h[response.Index(t, 0, 0)], NV, NV);
      const ComplexMatrix spectrum = h * s.cast<std::complex<double>>() * h.adjoint();
      NormalizedSquares(spectrum, t, response, values);
    }
    return values;
  });
}

std::vector<double> PartialCoherence(const FrequencyResponse& response, const DenseMatrix& sigma) {
  return Checked([&] {
    const Eigen::MatrixXd s = SigmaOf(sigma);
    Eigen::LDLT<Eigen::MatrixXd> ldlt(s);
    const Eigen::MatrixXcd precision = ldlt.solve(Eigen::MatrixXd::Identity(s.rows(), s.cols())).cast<std::complex<double>>();
    const int32_t NV = response.series;
    std::vector<double> values(response.abar.size());
    for (int32_t t = 0; t < response.n_freqs; ++t) {
      const ConstMap abar(&response.abar[response.Index(t, 0, 0)], NV, NV);
      const ComplexMatrix g = abar.adjoint() * precision * abar;
      NormalizedSquares(g, t, response, values);
    }
    return values;
  });
}

}  // namespace arflow
