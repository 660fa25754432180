#include "analysis/significance/weighted_chi_square.h"

#include <algorithm>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <boost/math/tools/roots.hpp>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace arflow {

namespace {

// P(X1 + r X2 > y), 0 <= r <= 1. With X1 = Z1^2, X2 = Z2^2 for independent
// standard normals and (Z1, Z2) in polar coordinates, the event lies outside
// an ellipse, and the radius of a two-dimensional normal is Rayleigh:
//   P = (2/pi) Int_0^(pi/2) exp(-y / (2 (cos^2 t + r sin^2 t))) dt
//     = (2/pi) exp(-y/2) Int_0^(pi/2) exp(-k u(t)) dt,
//   k = y (1 - r) / 2,  u(t) = sin^2 t / (cos^2 t + r sin^2 t)
// (Craig's formula for erfc when r = 0). The integrand falls from 1 at t = 0
// and is smooth; the tiny factor exp(-y/2) stands outside, so small
// probabilities keep their digits, and the integral stops where k u(t)
// reaches 50, beyond which nothing of the sum's 1e-16 remains.
double UnitSurvival(double r, double y) {
  if (y <= 0) return 1;
  const double k = y * (1 - r) / 2;
  const double outside = 2 / std::numbers::pi * std::exp(-y / 2);
  if (k <= 0) return std::exp(-y / 2);
  if (outside == 0) return 0;
  constexpr double kNegligible = 50;
  const double u_end = kNegligible / k;
  const double end = r * u_end >= 1 ? std::numbers::pi / 2 : std::atan(std::sqrt(u_end / (1 - r * u_end)));
  auto integrand = [k, r](double t) {
    const double s = std::sin(t), c = std::cos(t);
    return std::exp(-k * s * s / (c * c + r * s * s));
  };
  return outside * boost::math::quadrature::gauss_kronrod<double, 31>::integrate(integrand, 0.0, end, 8, 1e-12);
}

double UnitQuantile(double r, double alpha) {
  const boost::math::chi_squared one(1);
  // X1 <= X1 + r X2 <= (1 + r) max(X1, X2) bracket the quantile.
  const double low = boost::math::quantile(boost::math::complement(one, alpha));
  const double high = (1 + r) * boost::math::quantile(boost::math::complement(one, alpha / 2));
  if (r <= 0) return low;
  boost::uintmax_t iterations = 200;
  const auto [a, b] = boost::math::tools::toms748_solve([r, alpha](double y) { return UnitSurvival(r, y) - alpha; },
                                                        low, high, boost::math::tools::eps_tolerance<double>(50),
                                                        iterations);
  return (a + b) / 2;
}

std::pair<double, double> Ordered(double l1, double l2) {
  if (l1 < l2) std::swap(l1, l2);
  if (!(l1 > 0) || l2 < 0) throw std::invalid_argument("the weights of a chi-square sum must be positive");
  return {l1, l2};
}

void CheckAlpha(double alpha) {
  if (!(alpha > 0 && alpha < 1)) throw std::invalid_argument("a tail probability must lie in (0, 1)");
}

}  // namespace

double WeightedChiSquareSurvival(double l1, double l2, double x) {
  const auto [high, low] = Ordered(l1, l2);
  return UnitSurvival(low / high, x / high);
}

double WeightedChiSquareQuantile(double l1, double l2, double alpha) {
  CheckAlpha(alpha);
  const auto [high, low] = Ordered(l1, l2);
  return high * UnitQuantile(low / high, alpha);
}

// Chebyshev interpolation of the unit quantile on each piece [r0, r1],
// r = r0 + (r1 - r0) (1 + u) / 2.
WeightedChiSquareQuantiles::WeightedChiSquareQuantiles(double alpha) {
  CheckAlpha(alpha);
  for (std::size_t piece = 0; piece + 1 < kEdges.size(); ++piece) {
    const double r0 = kEdges[piece], width = kEdges[piece + 1] - kEdges[piece];
    std::array<double, kNodes> values{};
    for (int k = 0; k < kNodes; ++k) {
      const double u = std::cos(std::numbers::pi * (k + 0.5) / kNodes);
      values[k] = UnitQuantile(r0 + width * (1 + u) / 2, alpha);
    }
    for (int n = 0; n < kNodes; ++n) {
      double sum = 0;
      for (int k = 0; k < kNodes; ++k) sum += values[k] * std::cos(std::numbers::pi * n * (k + 0.5) / kNodes);
      coefficients_[piece][n] = (n == 0 ? 1.0 : 2.0) * sum / kNodes;
    }
  }
}

double WeightedChiSquareQuantiles::Quantile(double l1, double l2) const {
  const auto [high, low] = Ordered(l1, l2);
  const double r = low / high;
  std::size_t piece = 0;
  while (piece + 2 < kEdges.size() && r > kEdges[piece + 1]) ++piece;
  const double u = 2 * (r - kEdges[piece]) / (kEdges[piece + 1] - kEdges[piece]) - 1;
  const std::array<double, kNodes>& c = coefficients_[piece];
  // Clenshaw's recurrence.
  double b1 = 0, b2 = 0;
  for (int n = kNodes - 1; n >= 1; --n) {
    const double b0 = 2 * u * b1 - b2 + c[n];
    b2 = b1;
    b1 = b0;
  }
  return high * (u * b1 - b2 + c[0]);
}

double ScaledChiSquareQuantile(double l1, double l2, double alpha) {
  CheckAlpha(alpha);
  Ordered(l1, l2);
  const double nu = (l1 + l2) * (l1 + l2) / (l1 * l1 + l2 * l2);
  const double c = (l1 + l2) / (l1 * l1 + l2 * l2);
  return boost::math::quantile(boost::math::complement(boost::math::chi_squared(nu), alpha)) / c;
}

double ScaledChiSquareSurvival(double l1, double l2, double x) {
  Ordered(l1, l2);
  const double nu = (l1 + l2) * (l1 + l2) / (l1 * l1 + l2 * l2);
  const double c = (l1 + l2) / (l1 * l1 + l2 * l2);
  if (x <= 0) return 1;
  return boost::math::cdf(boost::math::complement(boost::math::chi_squared(nu), c * x));
}

}  // namespace arflow
