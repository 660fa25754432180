#include "analysis/significance/significance.h"

#include <algorithm>
#include <boost/math/distributions/normal.hpp>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>

#include "analysis/model/transfer_function.h"
#include "analysis/significance/weighted_chi_square.h"
#include "toolkit/parallel_for.h"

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

// M = C G_j C' for source j at angular frequency w, C = [-cos(w k); sin(w k)]_(k=1..P).
Sym2 CoefficientCovariance(const VarModel& model, int32_t j, double w) {
  const int32_t NV = model.series;
  Sym2 m;
  for (int32_t k = 1; k <= model.order; ++k) {
    const double ck = -std::cos(w * k), sk = std::sin(w * k);
    for (int32_t l = 1; l <= model.order; ++l) {
      const double g = model.fit.lag_covariance_inverse((k - 1) * NV + j, (l - 1) * NV + j);
      const double cl = -std::cos(w * l), sl = std::sin(w * l);
      m.xx += ck * g * cl;
      m.xy += ck * g * sl;
      m.yy += sk * g * sl;
    }
  }
  return m;
}

void CheckInvertible(const VarModel& model) {
  if (model.fit.lag_covariance_inverse.rows != model.series * model.order) {
    throw std::invalid_argument(
        "the asymptotic significance needs the lagged covariance of the fit: fit the model to its samples with it");
  }
  for (double g : model.fit.lag_covariance_inverse.values) {
    if (!std::isfinite(g)) {
      throw std::invalid_argument("the covariance of the lagged samples can't be inverted, so no significance");
    }
  }
  const int32_t lagged = model.fit.lag_covariance_inverse.rows;
  for (int32_t r = 0; r < lagged; ++r) {
    if (!(model.fit.lag_covariance_inverse(r, r) > 0)) {
      throw std::invalid_argument("the covariance of the lagged samples can't be inverted (series " +
                                  std::to_string(r % model.series + 1) + " at lag " +
                                  std::to_string(r / model.series + 1) + "), so no significance");
    }
  }
}

struct Context {
  const VarModel& model;
  int32_t N;
  double z;
  const WeightedChiSquareQuantiles& quantiles;
  int32_t t;  // the frequency index
};

// The null of one measure at one point: N value -> l1 X1 + l2 X2 with l the
// eigenvalues of M / D.
void Null(const Context& c, const Sym2& m, double D, double value, MeasureStatistics& out, std::size_t at) {
  const auto [l1, l2] = m.Eigenvalues();
  if (!(l1 > 0)) return;
  // Both measures lie in [0, 1]: a quantile beyond 1, which few samples
  // give, says that no value can be significant, as 1 does.
  out.threshold[at] = std::min(1.0, c.quantiles.Quantile(l1 / D, l2 / D) / c.N);
  out.p_value[at] = WeightedChiSquareSurvival(l1 / D, l2 / D, c.N * value);
}

void Interval(const Context& c, double value, double variance, MeasureStatistics& out, std::size_t at) {
  const double half = c.z * std::sqrt(std::max(0.0, variance) / c.N);
  out.low[at] = std::max(0.0, value - half);
  out.high[at] = std::min(1.0, value + half);
}

// The delta method, for a measure |x_i|^2 / s_i over D = sum over the targets
// k of |x_k|^2 / s_k. In the coefficients, the gradient in (Re, Im) of A_kj
// is u_k (delta_ki - value) with u_k = 2 x_k / (s_k D), and A_kj, A_lj have
// N cov = M sigma_kl. In the noise variances, the gradient is
// value (v_k - delta_ki / s_i) with v_k = |x_k|^2 / (s_k^2 D), and
// N cov(sigma_kk, sigma_ll) = 2 sigma_kl^2.

// gPDC and PDC: every target k in D, weighted by w_k (sigma_kk for gPDC, 1
// for PDC), so the sums over k and l are shared by every target i of the
// source. The null is N value -> l1 X1 + l2 X2 with l the eigenvalues of
// M sigma_ii / (w_i D). With u_k = 2 x_k / (w_k D) and W_kl = sigma_kl u_k' M u_l,
//   coefficient part = W_ii - 2 value sum_l W_il + value^2 sum_kl W_kl,
// and for gPDC, which also depends on the noise variances,
//   variance part = 2 value^2 (v' S v - 2 (S v)_i / s_i + 1), S_kl = sigma_kl^2.
void WeightedColumn(const Context& c, const Sym2& m, int32_t j, const std::complex<double>* x, const double* w,
                    bool noise_weights, const Significance& at, MeasureStatistics& out) {
  const int32_t NV = c.model.series;
  const DenseMatrix& sigma = c.model.sigma;
  double D = 0;
  for (int32_t k = 0; k < NV; ++k) D += std::norm(x[k]) / w[k];
  if (!(D > 0)) throw std::invalid_argument("a measure's denominator vanishes, so no significance");
  std::vector<std::complex<double>> u(NV);
  std::vector<double> v(NV), row_sum(NV, 0.0), sv(NV, 0.0);
  for (int32_t k = 0; k < NV; ++k) {
    u[k] = 2.0 * x[k] / (w[k] * D);
    v[k] = std::norm(x[k]) / (w[k] * w[k] * D);
  }
  double total = 0, vsv = 0;
  for (int32_t k = 0; k < NV; ++k) {
    for (int32_t l = 0; l < NV; ++l) {
      row_sum[k] += sigma(k, l) * m.Quadratic(u[k], u[l]);
      sv[k] += sigma(k, l) * sigma(k, l) * v[l];
    }
    total += row_sum[k];
    vsv += v[k] * sv[k];
  }
  for (int32_t i = 0; i < NV; ++i) {
    if (i == j) continue;
    const std::size_t point = at.Index(c.t, i, j);
    const double value = std::norm(x[i]) / w[i] / D;
    out.value[point] = value;
    // For gPDC, w_i = sigma_ii cancels.
    Null(c, m, noise_weights ? D : D / sigma(i, i), value, out, point);
    const double coefficient_part =
        sigma(i, i) * m.Quadratic(u[i], u[i]) - 2 * value * row_sum[i] + value * value * total;
    const double variance_part = noise_weights ? 2 * value * value * (vsv - 2 * sv[i] / w[i] + 1) : 0.0;
    Interval(c, value, coefficient_part + variance_part, out, point);
  }
}

// iCoh: the target i and the source j alone in D.
void IcohPoint(const Context& c, const Sym2& m, int32_t i, int32_t j, const std::complex<double>* x, const double* s,
               const Significance& at, MeasureStatistics& out) {
  const DenseMatrix& sigma = c.model.sigma;
  const double D = std::norm(x[i]) / s[i] + std::norm(x[j]) / s[j];
  if (!(D > 0)) throw std::invalid_argument("a measure's denominator vanishes, so no significance");
  const std::size_t point = at.Index(c.t, i, j);
  const double value = std::norm(x[i]) / s[i] / D;
  out.value[point] = value;
  Null(c, m, D, value, out, point);
  const std::complex<double> gi = 2.0 * x[i] / (s[i] * D) * (1 - value);
  const std::complex<double> gj = -2.0 * x[j] / (s[j] * D) * value;
  const double coefficient_part = sigma(i, i) * m.Quadratic(gi, gi) + 2 * sigma(i, j) * m.Quadratic(gi, gj) +
                                  sigma(j, j) * m.Quadratic(gj, gj);
  // The gradient in (sigma_ii, sigma_jj) is value (1 - value) (-1 / s_i, 1 / s_j).
  const double hi = -value * (1 - value) / s[i], hj = value * (1 - value) / s[j];
  const double variance_part =
      2 * (hi * hi * sigma(i, i) * sigma(i, i) + 2 * hi * hj * sigma(i, j) * sigma(i, j) + hj * hj * sigma(j, j) * sigma(j, j));
  Interval(c, value, coefficient_part + variance_part, out, point);
}

// Runs work(first, step) on every core, first = 0..step-1; the first
// exception of a thread is thrown once all have ended.
void Allocate(MeasureStatistics& m, std::size_t size) {
  m.value.assign(size, 0.0);
  m.threshold.assign(size, 0.0);
  m.p_value.assign(size, kNone);
  m.low.assign(size, kNone);
  m.high.assign(size, kNone);
}

}  // namespace

Significance AsymptoticSignificance(const VarModel& model, int32_t n_freqs, double alpha, bool with_pdc) {
  if (!(alpha > 0 && alpha <= 0.5)) {
    throw std::invalid_argument("the significance level alpha must lie in (0, 0.5], not " + std::to_string(alpha));
  }
  CheckInvertible(model);
  const int32_t NV = model.series;
  Significance result;
  result.series = NV;
  result.frequencies = n_freqs;
  result.observations = model.fit.observations;
  result.alpha = alpha;
  const std::size_t size = static_cast<std::size_t>(result.frequencies) * NV * NV;
  Allocate(result.icoh, size);
  Allocate(result.gpdc, size);
  if (with_pdc) Allocate(result.pdc, size);

  const WeightedChiSquareQuantiles quantiles(alpha);
  const double z = boost::math::quantile(boost::math::normal(), 1 - alpha / 2);
  const std::vector<std::complex<double>> transfer = TransferFunction(model, n_freqs);
  std::vector<double> s(NV);
  for (int32_t k = 0; k < NV; ++k) s[k] = model.sigma(k, k);
  const std::vector<double> unit(NV, 1.0);

  // Every point is computed on its own, so the frequencies are shared out
  // among threads without changing a result.
  ParallelFor(result.frequencies, [&](int32_t t) {
    std::vector<std::complex<double>> column(NV);
    const Context context{model, result.observations, z, quantiles, t};
    const double w = 2 * std::numbers::pi * t / (2 * n_freqs);
    for (int32_t j = 0; j < NV; ++j) {
      const Sym2 m = CoefficientCovariance(model, j, w);
      for (int32_t k = 0; k < NV; ++k) column[k] = transfer[result.Index(t, k, j)];
      WeightedColumn(context, m, j, column.data(), s.data(), true, result, result.gpdc);
      if (with_pdc) WeightedColumn(context, m, j, column.data(), unit.data(), false, result, result.pdc);
      for (int32_t i = 0; i < NV; ++i)
        if (i != j) IcohPoint(context, m, i, j, column.data(), s.data(), result, result.icoh);
    }
  });
  return result;
}

}  // namespace arflow
