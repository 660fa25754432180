#include "analysis/significance.h"

#include <algorithm>
#include <boost/math/distributions/normal.hpp>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>

#include "analysis/weighted_chi_square.h"

namespace arflow {

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// A symmetric 2 x 2 matrix [xx xy; xy yy].
struct Sym2 {
  double xx = 0, xy = 0, yy = 0;

  double Quadratic(std::complex<double> u, std::complex<double> v) const {
    return u.real() * (xx * v.real() + xy * v.imag()) + u.imag() * (xy * v.real() + yy * v.imag());
  }
  // The eigenvalues, larger first, each at least 0 (rounding can leave a
  // zero eigenvalue, as at frequency zero where Im A vanishes, slightly negative).
  std::pair<double, double> Eigenvalues() const {
    const double mean = (xx + yy) / 2;
    const double radius = std::hypot((xx - yy) / 2, xy);
    return {mean + radius, std::max(0.0, mean - radius)};
  }
};

// The transfer matrix at every frequency of the table: A(f) = I - sum_k A_k e^(-2 pi i f k).
std::vector<std::complex<double>> TransferMatrices(const FittedModel& model, int32_t F, int32_t NFreqs) {
  const int32_t NV = model.series;
  std::vector<std::complex<double>> transfer(static_cast<std::size_t>(F) * NV * NV);
  for (int32_t t = 0; t < F; ++t) {
    for (int32_t k = 1; k <= model.order; ++k) {
      const double w = 2 * std::numbers::pi * static_cast<double>(static_cast<int64_t>(t) * k % NFreqs) / NFreqs;
      const std::complex<double> e(std::cos(w), -std::sin(w));
      for (int32_t i = 0; i < NV; ++i)
        for (int32_t j = 0; j < NV; ++j)
          transfer[(static_cast<std::size_t>(t) * NV + i) * NV + j] -= model.coefficients[k - 1](i, j) * e;
    }
    for (int32_t i = 0; i < NV; ++i) transfer[(static_cast<std::size_t>(t) * NV + i) * NV + i] += 1.0;
  }
  return transfer;
}

// M = C G_j C' for source j at angular frequency w, C = [-cos(w k); sin(w k)]_(k=1..P).
Sym2 CoefficientCovariance(const FittedModel& model, int32_t j, double w) {
  const int32_t NV = model.series;
  Sym2 m;
  for (int32_t k = 1; k <= model.order; ++k) {
    const double ck = -std::cos(w * k), sk = std::sin(w * k);
    for (int32_t l = 1; l <= model.order; ++l) {
      const double g = model.lag_covariance_inverse((k - 1) * NV + j, (l - 1) * NV + j);
      const double cl = -std::cos(w * l), sl = std::sin(w * l);
      m.xx += ck * g * cl;
      m.xy += ck * g * sl;
      m.yy += sk * g * sl;
    }
  }
  return m;
}

void CheckInvertible(const FittedModel& model) {
  for (double g : model.lag_covariance_inverse.values) {
    if (!std::isfinite(g)) {
      throw std::invalid_argument("the covariance of the lagged samples can't be inverted, so no significance");
    }
  }
  const int32_t lagged = model.lag_covariance_inverse.rows;
  for (int32_t r = 0; r < lagged; ++r) {
    if (!(model.lag_covariance_inverse(r, r) > 0)) {
      throw std::invalid_argument("the covariance of the lagged samples can't be inverted (series " +
                                  std::to_string(r % model.series + 1) + " at lag " +
                                  std::to_string(r / model.series + 1) + "), so no significance");
    }
  }
}

struct Context {
  const FittedModel& model;
  int32_t N;
  double z;
  const WeightedChiSquareQuantiles& quantiles;
};

// One measure |x_i|^2 / s_i over D = sum over `targets` of |x_k|^2 / s_k at
// one source and frequency, with its null and interval; fills index `at`.
void Point(const Context& c, const Sym2& m, const std::complex<double>* x, const double* s, int32_t i,
           const std::vector<int32_t>& targets, MeasureStatistics& out, std::size_t at) {
  double D = 0;
  for (int32_t k : targets) D += std::norm(x[k]) / s[k];
  if (!(D > 0)) throw std::invalid_argument("a measure's denominator vanishes, so no significance");
  const double value = std::norm(x[i]) / s[i] / D;
  out.value[at] = value;

  // The null: N value -> l1 X1 + l2 X2.
  const auto [l1, l2] = m.Eigenvalues();
  if (l1 > 0) {
    const double weight1 = l1 / D, weight2 = l2 / D;
    out.threshold[at] = c.quantiles.Quantile(weight1, weight2) / c.N;
    out.p_value[at] = WeightedChiSquareSurvival(weight1, weight2, c.N * value);
  }

  // The delta method. In the coefficients: the gradient in (Re, Im) of
  // A_kj is u_k (delta_ki - value), u_k = 2 x_k / (s_k D), and A_kj, A_lj
  // have N cov = M sigma_kl. In the noise variances: the gradient is
  // value (v_k - delta_ki / s_i), v_k = |x_k|^2 / (s_k^2 D).
  const DenseMatrix& sigma = c.model.sigma;
  double coefficient_part = 0, variance_part = 0;
  for (int32_t k : targets) {
    const std::complex<double> gk = 2.0 * x[k] / (s[k] * D) * ((k == i ? 1.0 : 0.0) - value);
    const double hk = value * (std::norm(x[k]) / (s[k] * s[k] * D) - (k == i ? 1 / s[i] : 0.0));
    for (int32_t l : targets) {
      const std::complex<double> gl = 2.0 * x[l] / (s[l] * D) * ((l == i ? 1.0 : 0.0) - value);
      const double hl = value * (std::norm(x[l]) / (s[l] * s[l] * D) - (l == i ? 1 / s[i] : 0.0));
      coefficient_part += sigma(k, l) * m.Quadratic(gk, gl);
      variance_part += 2 * sigma(k, l) * sigma(k, l) * hk * hl;
    }
  }
  const double half = c.z * std::sqrt(std::max(0.0, coefficient_part + variance_part) / c.N);
  out.low[at] = std::max(0.0, value - half);
  out.high[at] = std::min(1.0, value + half);
}

void Allocate(MeasureStatistics& m, std::size_t size) {
  m.value.assign(size, 0.0);
  m.threshold.assign(size, 0.0);
  m.p_value.assign(size, kNone);
  m.low.assign(size, kNone);
  m.high.assign(size, kNone);
}

}  // namespace

Significance AsymptoticSignificance(const FittedModel& model, int32_t NFreqs, double alpha) {
  if (!(alpha > 0 && alpha <= 0.5)) {
    throw std::invalid_argument("the significance level alpha must lie in (0, 0.5], not " + std::to_string(alpha));
  }
  CheckInvertible(model);
  const int32_t NV = model.series;
  Significance result;
  result.series = NV;
  result.frequencies = NFreqs / 2;
  result.observations = model.samples - model.order;
  result.alpha = alpha;
  const std::size_t size = static_cast<std::size_t>(result.frequencies) * NV * NV;
  Allocate(result.icoh, size);
  Allocate(result.gpdc, size);

  const WeightedChiSquareQuantiles quantiles(alpha);
  const Context context{model, result.observations,
                        boost::math::quantile(boost::math::normal(), 1 - alpha / 2), quantiles};
  const std::vector<std::complex<double>> transfer = TransferMatrices(model, result.frequencies, NFreqs);
  std::vector<double> s(NV);
  for (int32_t k = 0; k < NV; ++k) s[k] = model.sigma(k, k);
  std::vector<int32_t> every_target(NV);
  for (int32_t k = 0; k < NV; ++k) every_target[k] = k;

  std::vector<std::complex<double>> column(NV);
  for (int32_t t = 0; t < result.frequencies; ++t) {
    const double w = 2 * std::numbers::pi * t / NFreqs;
    for (int32_t j = 0; j < NV; ++j) {
      const Sym2 m = CoefficientCovariance(model, j, w);
      for (int32_t k = 0; k < NV; ++k) column[k] = transfer[result.Index(t, k, j)];
      for (int32_t i = 0; i < NV; ++i) {
        if (i == j) continue;
        Point(context, m, column.data(), s.data(), i, every_target, result.gpdc, result.Index(t, i, j));
        Point(context, m, column.data(), s.data(), i, {i, j}, result.icoh, result.Index(t, i, j));
      }
    }
  }
  return result;
}

}  // namespace arflow
