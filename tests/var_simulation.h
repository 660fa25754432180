#pragma once

// Samples of a known vector autoregressive process, for tests that check a
// fit against the model that made the data.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "toolkit/containers.h"
#include "toolkit/dense_matrix.h"

namespace arflow::testing_var {

// x(t) = sum_k A_k x(t-k) + e(t) with e(t) standard normal and independent,
// after a burn-in of 500 samples; coefficients[k-1](i, j) as in a fit.
inline Matrix Simulate(const std::vector<DenseMatrix>& coefficients, int samples, unsigned seed) {
  const int nv = coefficients.front().rows;
  const int p = static_cast<int>(coefficients.size());
  constexpr int kBurnIn = 500;
  std::mt19937_64 random(seed);
  std::normal_distribution<double> normal;
  std::vector<std::vector<double>> x(kBurnIn + samples, std::vector<double>(nv, 0.0));
  for (int t = p; t < kBurnIn + samples; ++t) {
    for (int i = 0; i < nv; ++i) {
      double value = normal(random);
      for (int k = 1; k <= p; ++k)
        for (int j = 0; j < nv; ++j) value += coefficients[k - 1](i, j) * x[t - k][j];
      x[t][i] = value;
    }
  }
  Matrix m;
  Create1(samples, nv, m);
  for (int t = 1; t <= samples; ++t)
    for (int i = 1; i <= nv; ++i) m[t][i] = x[kBurnIn + t - 1][i - 1];
  return m;
}

// Trials of the process, each of its own length and seed (seed + k for trial
// k), each after its own burn-in, one after another in one matrix.
inline Matrix SimulateTrials(const std::vector<DenseMatrix>& coefficients, const std::vector<int64_t>& lengths,
                             unsigned seed) {
  int32_t rows = 0;
  for (int64_t length : lengths) rows += static_cast<int32_t>(length);
  Matrix joined;
  Create1(rows, coefficients.front().rows, joined);
  int32_t row = 1;
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    const Matrix trial = Simulate(coefficients, static_cast<int>(lengths[k]), seed + static_cast<unsigned>(k));
    for (int32_t t = 1; t <= trial.NR; ++t, ++row)
      for (int32_t i = 1; i <= trial.NC; ++i) joined[row][i] = trial[t][i];
  }
  return joined;
}

// The five-series model of Baccala and Sameshima (2001), that of the
// bundled example: series 1 drives 2, 3 and 4; 4 and 5 drive each other.
inline std::vector<DenseMatrix> FiveSeriesModel() {
  std::vector<DenseMatrix> a(3, DenseMatrix(5, 5));
  const double r2 = std::sqrt(2.0);
  a[0](0, 0) = 0.95 * r2;
  a[1](0, 0) = -0.9025;
  a[1](1, 0) = 0.5;
  a[2](2, 0) = -0.4;
  a[1](3, 0) = -0.5;
  a[0](3, 3) = 0.25 * r2;
  a[0](3, 4) = 0.25 * r2;
  a[0](4, 3) = -0.25 * r2;
  a[0](4, 4) = 0.25 * r2;
  return a;
}

}  // namespace arflow::testing_var
