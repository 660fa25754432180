#include "analysis/model/fit.h"
#include "analysis/significance/significance.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <boost/math/distributions/normal.hpp>
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

#include "analysis/significance/weighted_chi_square.h"
#include "tests/var_simulation.h"

namespace arflow {
namespace {

using testing_var::FiveSeriesModel;
using testing_var::Simulate;
using Complex = std::complex<double>;

// The published construction, written out with the full matrices: the
// coefficients alpha = vec[A_1 ... A_P] (column-major: regressor (k, j) at
// column (k-1) NV + j, equation i at row i) with covariance
// Omega_alpha = Gamma^-1 (x) Sigma / N, the noise covariance vech(Sigma) with
// Omega_sigma = 2 D+ (Sigma (x) Sigma) D+' / N, and the measure's gradient by
// complex-step differentiation of the measure written as a function of both.
enum class Kind { kICoh, kGPDC, kPDC };

class PublishedConstruction {
 public:
  PublishedConstruction(const VarModel& model, int nfreqs)
      : model_(model), nv_(model.series), p_(model.order), n_(model.fit.samples - model.order), nfreqs_(nfreqs) {
    const Eigen::Map<const Eigen::Matrix<double, -1, -1, Eigen::RowMajor>> gamma_inverse(
        model.fit.lag_covariance_inverse.values.data(), nv_ * p_, nv_ * p_);
    Eigen::MatrixXd sigma(nv_, nv_);
    for (int i = 0; i < nv_; ++i)
      for (int j = 0; j < nv_; ++j) sigma(i, j) = model.sigma(i, j);
    omega_alpha_ = Kronecker(gamma_inverse, sigma) / n_;
    // The duplication matrix D: vec(S) = D vech(S), vech stacking the lower
    // triangle column by column.
    const int half = nv_ * (nv_ + 1) / 2;
    Eigen::MatrixXd duplication = Eigen::MatrixXd::Zero(nv_ * nv_, half);
    for (int c = 0, h = 0; c < nv_; ++c)
      for (int r = c; r < nv_; ++r, ++h) duplication(c * nv_ + r, h) = duplication(r * nv_ + c, h) = 1;
    const Eigen::MatrixXd plus = (duplication.transpose() * duplication).inverse() * duplication.transpose();
    omega_sigma_ = 2 * plus * Kronecker(sigma, sigma) * plus.transpose() / n_;
  }

  // The measure of j -> i at frequency index t with every target in its
  // denominator (gPDC, and PDC with unit weights) or the pair alone (iCoh).
  template <typename T>
  T Measure(const std::vector<T>& alpha, const std::vector<T>& vech, int i, int j, int t, Kind kind) const {
    const bool gpdc = kind != Kind::kICoh;
    const double w = 2 * std::numbers::pi * t / nfreqs_;
    auto squared = [&](int row) {
      T re = row == j ? T(1) : T(0), im = T(0);
      for (int k = 1; k <= p_; ++k) {
        const T a = alpha[((k - 1) * nv_ + j) * nv_ + row];
        re -= a * std::cos(w * k);
        im += a * std::sin(w * k);
      }
      return re * re + im * im;
    };
    auto variance = [&](int k) { return kind == Kind::kPDC ? T(1) : vech[k * nv_ - k * (k - 1) / 2]; };
    T denominator = T(0);
    for (int k = 0; k < nv_; ++k)
      if (gpdc || k == i || k == j) denominator += squared(k) / variance(k);
    return squared(i) / variance(i) / denominator;
  }

  // The delta method's half width z sqrt(grad' Omega grad).
  double HalfWidth(int i, int j, int t, Kind kind, double alpha_level) const {
    std::vector<Complex> alpha = Alpha(), vech = Vech();
    constexpr double h = 1e-30;
    Eigen::VectorXd grad_alpha(alpha.size()), grad_sigma(vech.size());
    for (std::size_t m = 0; m < alpha.size(); ++m) {
      alpha[m] += Complex(0, h);
      grad_alpha[m] = Measure(alpha, vech, i, j, t, kind).imag() / h;
      alpha[m] -= Complex(0, h);
    }
    for (std::size_t m = 0; m < vech.size(); ++m) {
      vech[m] += Complex(0, h);
      grad_sigma[m] = Measure(alpha, vech, i, j, t, kind).imag() / h;
      vech[m] -= Complex(0, h);
    }
    const double variance = grad_alpha.dot(omega_alpha_ * grad_alpha) + grad_sigma.dot(omega_sigma_ * grad_sigma);
    return boost::math::quantile(boost::math::normal(), 1 - alpha_level / 2) * std::sqrt(variance);
  }

  // N measure -> l1 X1 + l2 X2, l the eigenvalues of N cov(Re A_ij, Im A_ij)
  // over the target's weight (sigma_ii, or 1 for PDC) times the denominator.
  double Threshold(int i, int j, int t, Kind kind, double alpha_level) const {
    const double w = 2 * std::numbers::pi * t / nfreqs_;
    Eigen::MatrixXd jacobian = Eigen::MatrixXd::Zero(2, nv_ * nv_ * p_);
    for (int k = 1; k <= p_; ++k) {
      jacobian(0, ((k - 1) * nv_ + j) * nv_ + i) = -std::cos(w * k);
      jacobian(1, ((k - 1) * nv_ + j) * nv_ + i) = std::sin(w * k);
    }
    const Eigen::Matrix2d covariance = n_ * jacobian * omega_alpha_ * jacobian.transpose();
    const std::vector<double> alpha = Real(Alpha()), vech = Real(Vech());
    const double value = Measure(alpha, vech, i, j, t, kind);
    std::vector<double> without_link = alpha;
    for (int k = 1; k <= p_; ++k) without_link[((k - 1) * nv_ + j) * nv_ + i] = 0;
    // The denominator in the limit: its value at the estimate, as the
    // statistic's own |A_ij|^2 / sigma_ii over the value.
    const double squared_ij = value * Denominator(alpha, vech, i, j, t, kind);
    const double denominator = squared_ij / value;
    const double weight = kind == Kind::kPDC ? 1.0 : model_.sigma(i, i);
    const Eigen::Vector2d l = Eigen::SelfAdjointEigenSolver<Eigen::Matrix2d>(covariance).eigenvalues() /
                              (weight * denominator);
    return WeightedChiSquareQuantile(l[1], std::max(l[0], 0.0), alpha_level) / n_;
  }

 private:
  static Eigen::MatrixXd Kronecker(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
    Eigen::MatrixXd k(a.rows() * b.rows(), a.cols() * b.cols());
    for (int r = 0; r < a.rows(); ++r)
      for (int c = 0; c < a.cols(); ++c) k.block(r * b.rows(), c * b.cols(), b.rows(), b.cols()) = a(r, c) * b;
    return k;
  }
  std::vector<Complex> Alpha() const {
    std::vector<Complex> alpha(nv_ * nv_ * p_);
    for (int k = 1; k <= p_; ++k)
      for (int j = 0; j < nv_; ++j)
        for (int i = 0; i < nv_; ++i) alpha[((k - 1) * nv_ + j) * nv_ + i] = model_.coefficients[k - 1](i, j);
    return alpha;
  }
  std::vector<Complex> Vech() const {
    std::vector<Complex> vech;
    for (int c = 0; c < nv_; ++c)
      for (int r = c; r < nv_; ++r) vech.push_back(model_.sigma(r, c));
    return vech;
  }
  static std::vector<double> Real(const std::vector<Complex>& z) {
    std::vector<double> x;
    for (Complex v : z) x.push_back(v.real());
    return x;
  }
  // |A_ij|^2 over the target's weight over the measure, which is the denominator.
  double Denominator(const std::vector<double>& alpha, const std::vector<double>& vech, int i, int j, int t,
                     Kind kind) const {
    const double w = 2 * std::numbers::pi * t / nfreqs_;
    double re = 0, im = 0;
    for (int k = 1; k <= p_; ++k) {
      re -= alpha[((k - 1) * nv_ + j) * nv_ + i] * std::cos(w * k);
      im += alpha[((k - 1) * nv_ + j) * nv_ + i] * std::sin(w * k);
    }
    const double weight = kind == Kind::kPDC ? 1.0 : vech[i * nv_ - i * (i - 1) / 2];
    return (re * re + im * im) / weight / Measure(alpha, vech, i, j, t, kind);
  }

  const VarModel& model_;
  int nv_, p_, n_, nfreqs_;
  Eigen::MatrixXd omega_alpha_, omega_sigma_;
};

TEST(AsymptoticSignificance, AgreesWithThePublishedConstruction) {
  const VarModel model = Fit(Simulate(FiveSeriesModel(), 3000, 21), 3);
  constexpr int kFreqs = 8;
  constexpr double kAlpha = 0.05;
  const Significance s = AsymptoticSignificance(model, kFreqs, kAlpha, true);
  ASSERT_EQ(s.frequencies, 8);
  EXPECT_EQ(s.observations, 2997);
  const PublishedConstruction reference(model, 2 * kFreqs);
  int intervals = 0;
  for (Kind kind : {Kind::kGPDC, Kind::kICoh, Kind::kPDC}) {
    const MeasureStatistics& m = kind == Kind::kGPDC ? s.gpdc : kind == Kind::kPDC ? s.pdc : s.icoh;
    for (int t : {1, 3, 6}) {
      for (auto [i, j] : {std::pair{1, 0}, {2, 0}, {3, 4}, {0, 1}, {4, 2}}) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(kind) << " " << j << ">" << i << " at " << t);
        const std::size_t at = s.Index(t, i, j);
        EXPECT_NEAR(m.threshold[at] / reference.Threshold(i, j, t, kind, kAlpha), 1, 1e-9);
        if (m.low[at] > 0 && m.high[at] < 1) {
          EXPECT_NEAR((m.high[at] - m.low[at]) / 2 / reference.HalfWidth(i, j, t, kind, kAlpha), 1, 1e-9);
          ++intervals;
        }
      }
    }
  }
  EXPECT_GT(intervals, 15);
}

TEST(AsymptoticSignificance, LeavesTheDiagonalWithoutATest) {
  const VarModel model = Fit(Simulate(FiveSeriesModel(), 500, 2), 3);
  const Significance s = AsymptoticSignificance(model, 4, 0.01);
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(s.gpdc.threshold[s.Index(t, 2, 2)], 0);
    EXPECT_TRUE(std::isnan(s.icoh.p_value[s.Index(t, 2, 2)]));
    EXPECT_GT(s.icoh.threshold[s.Index(t, 2, 0)], 0);
  }
}

TEST(AsymptoticSignificance, RefusesWhatItCannotAnswer) {
  const VarModel model = Fit(Simulate(FiveSeriesModel(), 500, 2), 3);
  for (double alpha : {0.0, -0.1, 0.51, 1.0, std::nan("")}) {
    EXPECT_THROW(AsymptoticSignificance(model, 4, alpha), std::invalid_argument) << alpha;
  }
  EXPECT_NO_THROW(AsymptoticSignificance(model, 4, 0.5));
  VarModel singular = model;
  singular.fit.lag_covariance_inverse(4, 4) = 0;
  try {
    AsymptoticSignificance(singular, 4, 0.01);
    FAIL() << "no refusal";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(),
                 "the covariance of the lagged samples can't be inverted (series 5 at lag 1), so no significance");
  }
}

// Ten samples put the null's quantile over N beyond 1, where no value of a
// measure in [0, 1] can go: the threshold is then 1, never above.
TEST(AsymptoticSignificance, KeepsTheThresholdsWithinTheMeasuresRange) {
  std::vector<DenseMatrix> white(1, DenseMatrix(2, 2));
  const VarModel model = Fit(Simulate(white, 10, 1), 1);
  const Significance significance = AsymptoticSignificance(model, 8, 0.01);
  for (const MeasureStatistics* m : {&significance.icoh, &significance.gpdc}) {
    double largest = 0;
    for (double threshold : m->threshold)
      if (!std::isnan(threshold)) largest = std::max(largest, threshold);
    EXPECT_EQ(largest, 1.0);
  }
}

}  // namespace
}  // namespace arflow
