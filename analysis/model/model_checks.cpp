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
#include "toolkit/parallel_for.h"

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
// t = P+1+h..NT, at most P at each end, come off one by one. Over trials,
// each trial is such a record of its own, its lags inside it: C(k) is the sum
// of the trials' own, the terms at each trial's ends come off trial by
// trial, and the mean is that of all the residuals.
std::vector<Eigen::MatrixXd> ResidualProducts(const VarModel& model, int32_t H) {
  using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  const Matrix& X = *model.fit.centred_samples;
  const int32_t NV = model.series;
  const int32_t P = model.order;
  const std::vector<TrialSpan> spans = SpansOf(model.fit.trials, model.fit.samples);
  const auto T = static_cast<int32_t>(LaggedObservations(spans, P));
  std::shared_ptr<const std::vector<double>> products = model.fit.lag_products;
  int32_t maxlag = model.fit.lag_products_maxlag;
  if (!products || maxlag < H + P) {
    maxlag = H + P;
    products = std::make_shared<const std::vector<double>>(PooledLaggedSums(X, spans, P, maxlag, false).lag_products);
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
  // D(m) = sum_l2 C(m + l2) B_l2', m = -P..H.
  // Every D(m), every trial's sums and edges, and every lag's sum is the
  // work of one index on its own thread, its operations in their order: the
  // same bits on any number of threads.
  std::vector<Eigen::MatrixXd> D(static_cast<std::size_t>(H) + P + 1, Eigen::MatrixXd::Zero(NV, NV));
  ParallelFor(H + P + 1, [&](int32_t index) {
    const int32_t m = index - P;
    for (int32_t l2 = 0; l2 <= P; ++l2) D[index].noalias() += lag_product(m + l2) * B[l2].transpose();
  });

  // Sample s (1-based) of a trial.
  auto sample = [&](const TrialSpan& span, int32_t s) {
    return Eigen::Map<const Eigen::VectorXd>(X[span.first + s - 1].data(), NV);
  };
  // e(t), t = from..to, of a trial with x zero outside its samples 1..n, as
  // the columns of `into`: the sum over l of B_l times x(t-l), t = from..to,
  // one matrix product for each lag (a product for each residual and lag
  // took most of the test's time), from the samples x(from-P)..x(to).
  auto residuals = [&](const TrialSpan& span, int32_t from, int32_t to, Eigen::Ref<Eigen::MatrixXd> into) {
    Eigen::MatrixXd window = Eigen::MatrixXd::Zero(NV, to - from + 1 + P);
    for (int32_t s = std::max(1, from - P); s <= std::min(to, span.length); ++s)
      window.col(s - from + P) = sample(span, s);
    const Eigen::Index count = to - from + 1;
    // B_0 = I: e(t) starts as x(t).
    into.noalias() = window.middleCols(P, count);
    for (int32_t l = 1; l <= P; ++l) into.noalias() += B[l] * window.middleCols(P - l, count);
  };
  // The sum of e(t) over t = P+1..n of each trial: each lag's window of it.
  const auto trial_count = static_cast<int32_t>(spans.size());
  std::vector<Eigen::VectorXd> trial_sums(spans.size());
  ParallelFor(trial_count, [&](int32_t k) {
    const TrialSpan& span = spans[static_cast<std::size_t>(k)];
    const int32_t n = span.length;
    Eigen::VectorXd record_sum = Eigen::VectorXd::Zero(NV);
    for (int32_t t = 1; t <= n; ++t) record_sum += sample(span, t);
    Eigen::VectorXd sum = Eigen::VectorXd::Zero(NV);
    for (int32_t l = 0; l <= P; ++l) {
      Eigen::VectorXd window = record_sum;
      for (int32_t s = 1; s <= P - l; ++s) window -= sample(span, s);
      for (int32_t s = n - l + 1; s <= n; ++s) window -= sample(span, s);
      sum += B[l] * window;
    }
    trial_sums[static_cast<std::size_t>(k)] = std::move(sum);
  });
  Eigen::VectorXd residual_sum = Eigen::VectorXd::Zero(NV);
  for (const Eigen::VectorXd& sum : trial_sums) residual_sum += sum;
  const Eigen::VectorXd mean = residual_sum / T;

  // The residuals that the terms at the ends take, once for each trial: its
  // first P + H, t = 1..P+H, and its last H + P, t = n-H+1..n+P, as the
  // columns of one matrix.
  struct Edges {
    Eigen::MatrixXd residuals;
    int32_t head = 0;
    int32_t tail_first = 0;
    auto at(int32_t t) const { return residuals.col(t <= head ? t - 1 : head + t - tail_first); }
  };
  // Every lag's sum takes each trial's terms in the trials' order. The
  // trials' edges are found a wave at a time, so that they never all lie in
  // memory at once: for 2,000 trials of 256 samples of 32 series at order 10
  // and 20 lags, 28 MB, a fifth of the samples.
  constexpr int32_t kTrialsPerWave = 64;
  std::vector<Edges> edges(static_cast<std::size_t>(std::min(trial_count, kTrialsPerWave)));
  std::vector<Eigen::MatrixXd> sums(static_cast<std::size_t>(H) + 1);
  // For the mean, each lag's sums of e(t) and of e(t-h) over its pairs.
  std::vector<Eigen::VectorXd> later(sums.size(), Eigen::VectorXd::Zero(NV)), earlier(later);
  std::vector<int64_t> pairs(sums.size(), 0);
  ParallelFor(H + 1, [&](int32_t h) {
    Eigen::MatrixXd& sum = sums[static_cast<std::size_t>(h)];
    sum = Eigen::MatrixXd::Zero(NV, NV);
    for (int32_t l1 = 0; l1 <= P; ++l1) sum.noalias() += B[l1] * D[h - l1 + P];
  });
  for (int32_t wave = 0; wave < trial_count; wave += kTrialsPerWave) {
    const int32_t in_wave = std::min(kTrialsPerWave, trial_count - wave);
    ParallelFor(in_wave, [&](int32_t index) {
      const TrialSpan& span = spans[static_cast<std::size_t>(wave + index)];
      Edges& e = edges[static_cast<std::size_t>(index)];
      e.head = P + H;
      e.tail_first = span.length - H + 1;
      e.residuals.resize(NV, e.head + span.length + P - e.tail_first + 1);
      residuals(span, 1, e.head, e.residuals.leftCols(e.head));
      residuals(span, e.tail_first, span.length + P, e.residuals.rightCols(e.residuals.cols() - e.head));
    });
    ParallelFor(H + 1, [&](int32_t h) {
      const auto lag = static_cast<std::size_t>(h);
      Eigen::MatrixXd& sum = sums[lag];
      for (int32_t index = 0; index < in_wave; ++index) {
        const auto k = static_cast<std::size_t>(wave + index);
        const Edges& e = edges[static_cast<std::size_t>(index)];
        const int32_t n = spans[k].length;
        // t = 1+h..P+h: columns h.. of the head against its first P.
        sum.noalias() -= e.residuals.middleCols(h, P) * e.residuals.leftCols(P).transpose();
        // t = max(n+1, 1+h)..n+P, and t-h from n+1-H = tail_first on: the tail's.
        const int32_t first = std::max(n + 1, 1 + h);
        if (const int32_t count = n + P - first + 1; count > 0) {
          const Eigen::Index at = e.head + first - e.tail_first;
          sum.noalias() -= e.residuals.middleCols(at, count) * e.residuals.middleCols(at - h, count).transpose();
        }
        if (n - P <= h) {
          // No pair of this trial's residuals lies h apart: its terms at
          // t <= P + h overlap those past n, which were taken off twice.
          for (int32_t t = std::max(n + 1, 1 + h); t <= P + h; ++t) sum.noalias() += e.at(t) * e.at(t - h).transpose();
          continue;
        }
        Eigen::VectorXd trial_later = trial_sums[k], trial_earlier = trial_sums[k];
        for (int32_t t = P + 1; t <= P + h; ++t) trial_later -= e.at(t);
        for (int32_t t = n - h + 1; t <= n; ++t) trial_earlier -= e.at(t);
        later[lag] += trial_later;
        earlier[lag] += trial_earlier;
        pairs[lag] += n - P - h;
      }
    });
  }
  // Less the mean.
  ParallelFor(H + 1, [&](int32_t h) {
    const auto lag = static_cast<std::size_t>(h);
    sums[lag] -= later[lag] * mean.transpose() + mean * earlier[lag].transpose() -
                 static_cast<double>(pairs[lag]) * mean * mean.transpose();
  });
  return sums;
}

}  // namespace

int32_t DefaultWhitenessLags(int32_t P) { return std::max(2 * P, 20); }

Whiteness TestWhiteness(const VarModel& model, int32_t lags) {
  const std::vector<TrialSpan> spans = SpansOf(model.fit.trials, model.fit.samples);
  const auto T = static_cast<int32_t>(LaggedObservations(spans, model.order));
  if (lags <= model.order) {
    throw std::invalid_argument("the whiteness test needs more lags than the AR order " +
                                std::to_string(model.order) + ", not " + std::to_string(lags));
  }
  if (!WhitenessTestable(model, lags)) {
    if (spans.size() > 1) {
      throw std::invalid_argument("the whiteness test at " + std::to_string(lags) + " lags needs a trial of more than " +
                                  std::to_string(lags) + " residuals; the longest trial has " +
                                  std::to_string(LaggedObservations({*std::max_element(
                                      spans.begin(), spans.end(),
                                      [](const TrialSpan& a, const TrialSpan& b) { return a.length < b.length; })},
                                                                    model.order)));
    }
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
    // The pairs h apart: T - h in one recording, fewer by h in each trial.
    int64_t pairs = 0;
    for (const TrialSpan& span : spans) pairs += std::max<int64_t>(0, int64_t{span.length} - model.order - h);
    adjusted_sum += term / static_cast<double>(pairs);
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

bool WhitenessTestable(const VarModel& model, int32_t lags) {
  const std::vector<TrialSpan> spans = SpansOf(model.fit.trials, model.fit.samples);
  for (const TrialSpan& span : spans)
    if (int64_t{span.length} - model.order > lags) return true;
  return false;
}

std::vector<double> ExplainedVariance(const VarModel& model) {
  std::vector<double> shares(model.series);
  for (int32_t i = 0; i < model.series; ++i) shares[i] = 1 - model.sigma(i, i) / model.fit.variance[i];
  return shares;
}

}  // namespace arflow
