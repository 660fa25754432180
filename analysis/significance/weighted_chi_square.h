#pragma once

// The distribution of Q = l1 X1 + l2 X2, X1 and X2 independent chi-square
// variables of one degree of freedom and l1 >= l2 >= 0: the null
// distribution of N times a measure of directed coherence at one frequency
// (the two weights are the eigenvalues of the scaled 2 x 2 covariance of the
// real and imaginary part of one transfer matrix entry).

#include <array>

namespace arflow {

// P(Q > x), to about 1e-12 relative, small probabilities included: one
// integral over a finite interval of a smooth function, by adaptive
// Gauss-Kronrod quadrature. l1 > 0; the order of the weights doesn't matter.
double WeightedChiSquareSurvival(double l1, double l2, double x);

// The x with P(Q > x) = alpha, found by root finding on the survival.
double WeightedChiSquareQuantile(double l1, double l2, double alpha);

// The quantiles of one alpha for any weights, fast: Q / l1 depends on the
// ratio r = l2 / l1 alone, so its quantile is a smooth function of r on
// [0, 1], held as Chebyshev interpolants on pieces that shrink towards
// r = 0 (where the function has an asymptotic, not a convergent, series).
// Relative error below 1e-10.
class WeightedChiSquareQuantiles {
 public:
  explicit WeightedChiSquareQuantiles(double alpha);

  double Quantile(double l1, double l2) const;

 private:
  static constexpr int kNodes = 32;
  static constexpr std::array<double, 8> kEdges = {0, 1e-5, 1e-4, 1e-3, 1e-2, 0.1, 0.4, 1};
  std::array<std::array<double, kNodes>, kEdges.size() - 1> coefficients_{};
};

// The approximation by one scaled chi-square that the peers use: Q is taken
// as chi-square with nu = (l1 + l2)^2 / (l1^2 + l2^2) degrees of freedom
// divided by c = (l1 + l2) / (l1^2 + l2^2), which matches its mean and
// variance but not its tail.
double ScaledChiSquareQuantile(double l1, double l2, double alpha);
double ScaledChiSquareSurvival(double l1, double l2, double x);

}  // namespace arflow
