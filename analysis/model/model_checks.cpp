#include "analysis/model/model_checks.h"

#include <Eigen/Core>
#include <Eigen/LU>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <boost/math/distributions/chi_squared.hpp>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "analysis/fast/lag_products.h"
#include "analysis/model/companion_eigenvalues.h"

namespace arflow {

std::string ModulusText(double modulus) {
  char text[48];
  const double distance = std::fabs(1 - modulus);
  if (!(distance > 0 && distance < 0.01)) {
    std::snprintf(text, sizeof text, "%.3g", modulus);
    return text;
  }
  const int decimals = std::min(17, static_cast<int>(std::floor(-std::log10(distance))) + 2);
  std::snprintf(text, sizeof text, "%.*f", decimals, modulus);
  std::string shown = text;
  while (shown.ends_with('0')) shown.pop_back();
  if (shown.ends_with('.')) shown.pop_back();
  return shown;
}

Stability CheckStability(const VarModel& model, EigenvalueList list) {
  const int32_t dim = model.series * model.order;
  Stability stability;
  if (list == EigenvalueList::kLargest && dim > kAllEigenvaluesUpTo) {
    if (std::optional<std::vector<std::complex<double>>> largest =
            LargestCompanionEigenvalues(model, kLargestEigenvaluesListed)) {
      stability.eigenvalues = std::move(*largest);
    }
  }
  if (stability.eigenvalues.empty()) stability.eigenvalues = AllCompanionEigenvalues(model);
  stability.largest_modulus = stability.eigenvalues.empty() ? 0 : std::abs(stability.eigenvalues.front());
  stability.stable = stability.largest_modulus < 1;
  return stability;
}

namespace {

// The sums of e(t) e(t-h)' over t = P+1+h..NT, h = 0..H, of the residuals
// e(t) = sum_l B_l x(t-l) (B_0 = I, B_l = -A_l) less their mean, without the
// NT x NV residuals in memory: with x taken as zero outside 1..NT, the sum
// over every t is sum_(l1,l2) B_l1 C(h + l2 - l1) B_l2' from the lag
// products C(k) of the whole record (C(-k) = C(k)'); the few terms outside
// t = P+1+h..NT, at most P at each end, come off one by one.
std::vector<Eigen::MatrixXd> ResidualProducts(const VarModel& model, int32_t H) {
  using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  const Matrix& X = *model.fit.centred_samples;
  const int32_t NT = model.fit.samples;
  const int32_t NV = model.series;
  const int32_t P = model.order;
  const int32_t T = NT - P;
  std::shared_ptr<const std::vector<double>> products = model.fit.lag_products;
  int32_t maxlag = model.fit.lag_products_maxlag;
  if (!products || maxlag < H + P) {
    maxlag = H + P;
    products = std::make_shared<const std::vector<double>>(LagProducts(X, maxlag));
  }
  const Eigen::Map<const RowMajor> whole(products->data(), NV, static_cast<Eigen::Index>(NV) * (maxlag + 1));
  auto lag_product = [&](int32_t k) -> Eigen::MatrixXd {
    if (k >= 0) return whole.middleCols(static_cast<Eigen::Index>(k) * NV, NV);
    return whole.middleCols(static_cast<Eigen::Index>(-k) * NV, NV).transpose();
  };
  std::vector<Eigen::MatrixXd> B(static_cast<std::size_t>(P) + 1);
  B[0] = Eigen::MatrixXd::Identity(NV, NV);
  for (int32_t l = 1; l <= P; ++l) {
    const DenseMatrix& A = model.coefficients[static_cast<std::size_t>(l) - 1];
    B[l] = -Eigen::Map<const RowMajor>(A.values.data(), NV, NV);
  }
  // e(t) with x zero outside 1..NT, for t = 1..NT+P.
  auto residual = [&](int32_t t) {
    Eigen::VectorXd e = Eigen::VectorXd::Zero(NV);
    for (int32_t l = 0; l <= P; ++l)
      if (t - l >= 1 && t - l <= NT) e += B[l] * Eigen::Map<const Eigen::VectorXd>(X[t - l].data(), NV);
    return e;
  };
  // D(m) = sum_l2 C(m + l2) B_l2', m = -P..H.
  std::vector<Eigen::MatrixXd> D(static_cast<std::size_t>(H) + P + 1, Eigen::MatrixXd::Zero(NV, NV));
  for (int32_t m = -P; m <= H; ++m)
    for (int32_t l2 = 0; l2 <= P; ++l2) D[m + P].noalias() += lag_product(m + l2) * B[l2].transpose();

  Eigen::VectorXd record_sum = Eigen::VectorXd::Zero(NV);
  for (int32_t t = 1; t <= NT; ++t) record_sum += Eigen::Map<const Eigen::VectorXd>(X[t].data(), NV);
  // The sum of e(t) over t = P+1..NT: each lag's window of the record.
  Eigen::VectorXd residual_sum = Eigen::VectorXd::Zero(NV);
  for (int32_t l = 0; l <= P; ++l) {
    Eigen::VectorXd window = record_sum;
    for (int32_t s = 1; s <= P - l; ++s) window -= Eigen::Map<const Eigen::VectorXd>(X[s].data(), NV);
    for (int32_t s = NT - l + 1; s <= NT; ++s) window -= Eigen::Map<const Eigen::VectorXd>(X[s].data(), NV);
    residual_sum += B[l] * window;
  }
  const Eigen::VectorXd mean = residual_sum / T;

  std::vector<Eigen::MatrixXd> sums;
  for (int32_t h = 0; h <= H; ++h) {
    Eigen::MatrixXd sum = Eigen::MatrixXd::Zero(NV, NV);
    for (int32_t l1 = 0; l1 <= P; ++l1) sum.noalias() += B[l1] * D[h - l1 + P];
    for (int32_t t = 1 + h; t <= P + h; ++t) sum -= residual(t) * residual(t - h).transpose();
    for (int32_t t = NT + 1; t <= NT + P; ++t) sum -= residual(t) * residual(t - h).transpose();
    // Less the mean: the sums of e(t) and of e(t-h) over the pairs.
    Eigen::VectorXd later = residual_sum, earlier = residual_sum;
    for (int32_t t = P + 1; t <= P + h; ++t) later -= residual(t);
    for (int32_t t = NT - h + 1; t <= NT; ++t) earlier -= residual(t);
    sum -= later * mean.transpose() + mean * earlier.transpose() - static_cast<double>(T - h) * mean * mean.transpose();
    sums.push_back(std::move(sum));
  }
  return sums;
}

}  // namespace

int32_t DefaultWhitenessLags(int32_t P) { return std::max(2 * P, 20); }

Whiteness TestWhiteness(const VarModel& model, int32_t lags) {
  const int32_t T = model.fit.samples - model.order;
  if (lags <= model.order) {
    throw std::invalid_argument("the whiteness test needs more lags than the AR order " +
                                std::to_string(model.order) + ", not " + std::to_string(lags));
  }
  if (lags >= T) {
    throw std::invalid_argument("the whiteness test at " + std::to_string(lags) + " lags needs more than " +
                                std::to_string(lags) + " residuals; the model has " + std::to_string(T));
  }
  const std::vector<Eigen::MatrixXd> sums = ResidualProducts(model, lags);
  const Eigen::MatrixXd c0 = sums[0] / T;
  const Eigen::MatrixXd c0_inverse = c0.inverse();
  double sum = 0;
  double adjusted_sum = 0;
  for (int32_t h = 1; h <= lags; ++h) {
    const Eigen::MatrixXd ch = sums[static_cast<std::size_t>(h)] / T;
    const double term = (ch.transpose() * c0_inverse * ch * c0_inverse).trace();
    sum += term;
    adjusted_sum += term / (T - h);
  }
  Whiteness whiteness;
  whiteness.lags = lags;
  whiteness.q = T * sum;
  whiteness.q_adjusted = static_cast<double>(T) * T * adjusted_sum;
  whiteness.df = model.series * model.series * (lags - model.order);
  const boost::math::chi_squared chi_square(whiteness.df);
  whiteness.p_value = boost::math::cdf(boost::math::complement(chi_square, whiteness.q));
  whiteness.p_value_adjusted = boost::math::cdf(boost::math::complement(chi_square, whiteness.q_adjusted));
  return whiteness;
}

std::vector<double> ExplainedVariance(const VarModel& model) {
  std::vector<double> shares(model.series);
  for (int32_t i = 0; i < model.series; ++i) shares[i] = 1 - model.sigma(i, i) / model.fit.variance[i];
  return shares;
}

}  // namespace arflow
