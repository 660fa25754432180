/*
 * Computes the order-selection table and the bounds on its largest order. The bounds come from the
 * table's own need (p NV < T), the fit's need for lagged observations, the FFT length and
 * statsmodels' default rule. The criteria of one order come from a Cholesky factor of its residual
 * covariance. SelectOrder settles the largest order, checks it and the trials, then builds the
 * fast or the exact table. The exact table sweeps one lagged autocovariance at max_order, one lag
 * block at a time, reads the residual covariance of each order after its block, and stops at the
 * first order whose sweep fails or whose covariance is not positive definite.
 */
#include "analysis/model/order_selection.h"

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/exact/minimum_samples.h"
#include "analysis/exact/mvar_fit.h"
#include "analysis/model/order_criteria.h"

namespace arflow {

namespace {

std::string Text(int64_t n) { return std::to_string(n); }

}  // namespace

void CheckMaxOrder(int32_t NT, int32_t NV, int32_t max_order, const Trials& trials) {
  if (max_order < 1) throw std::invalid_argument("the largest order must be at least 1, not " + Text(max_order));
  const int32_t largest = LargestMaxOrder(trials, NT, NV);
  // The message counts trials only when there is more than one length; otherwise it names the
  // plain sample count.
  const std::string samples = trials.lengths.size() > 1
                                  ? Text(static_cast<int64_t>(trials.lengths.size())) + " trials of " + Text(NT) +
                                        " samples in all"
                                  : Text(NT) + " samples";
  if (largest == 0) {
    throw std::invalid_argument(samples + " of " + Text(NV) + " series are too few to compare orders");
  }
  if (max_order > largest) {
    throw std::invalid_argument("a largest order of " + Text(max_order) + " needs more samples: " + samples +
                                " of " + Text(NV) + " series allow at most " + Text(largest));
  }
}

// The criteria of order p from the residual covariance of the T observations;
// false when that covariance is not positive definite.
bool Criteria(const Eigen::MatrixXd& sigma, int32_t p, int32_t T, OrderCriteria& row) {
  // LLT fails on a covariance that is not positive definite. Because det sigma is the product of
  // the squared diagonal of L, log det is twice the sum of its logs. For example, diag(4, 9) has
  // an L diagonal of 2 and 3, so log det = 2(ln 2 + ln 3) = ln 36.
  const Eigen::LLT<Eigen::MatrixXd> cholesky(sigma);
  if (cholesky.info() != Eigen::Success) return false;
  const auto diagonal = cholesky.matrixLLT().diagonal();
  // Written as a negation so that a NaN on the diagonal is also rejected; this also keeps log(0)
  // out of log_det.
  if (!(diagonal.array() > 0).all()) return false;
  const double log_det = 2 * diagonal.array().log().sum();
  const double NV = static_cast<double>(sigma.rows());
  const double observations = T;
  // p NV^2 coefficients. With NV = 2, p = 3 and T = 100 there are 12 of them, so the penalties are
  // 0.24 for AIC, ln 100 * 0.12 ≈ 0.553 for BIC and 2 ln(ln 100) * 0.12 ≈ 0.367 for HQ.
  const double parameters = p * NV * NV;
  row.order = p;
  row.aic = log_det + 2 * parameters / observations;
  row.bic = log_det + std::log(observations) * parameters / observations;
  row.hq = log_det + 2 * std::log(std::log(observations)) * parameters / observations;
  // exp(log_det) recovers det sigma. With T = 100, p = 3 and NV = 2 the factor is (106/94)^2 ≈
  // 1.272.
  row.fpe = std::pow((observations + p * NV) / (observations - p * NV), NV) * std::exp(log_det);
  // A non-finite criterion also returns false: T = 1 makes ln ln T infinite, and T = p NV divides
  // by zero. The caller treats these like a covariance that is not positive definite.
  return std::isfinite(row.aic) && std::isfinite(row.bic) && std::isfinite(row.hq) && std::isfinite(row.fpe);
}

int32_t PredictedExactly(const Eigen::MatrixXd& sigma, const std::vector<double>& variance) {
  // A generated signal, a sine or a ramp, leaves a residual of rounding
  // alone: a billionth of its variance is far below any recorded noise.
  constexpr double kExactShare = 1e-9;
  // found is 1-based so that 0 can mean none. smallest starts at the threshold, so only shares of
  // at most 1e-9 qualify.
  int32_t found = 0;
  double smallest = kExactShare;
  for (int32_t i = 0; i < sigma.rows(); ++i) {
    const double share = sigma(i, i) / variance[i];
    // Series with no variance are skipped. Because of <=, an equal share later in the list wins.
    // Shares of 2e-10 and 5e-12 give series 2.
    if (variance[i] > 0 && share <= smallest) {
      smallest = share;
      found = i + 1;
    }
  }
  return found;
}

std::string NotPositiveDefinite(int32_t p, int32_t predicted_exactly) {
  std::string why = "order " + std::to_string(p) + " can't be estimated: its residual covariance is not positive definite";
  if (predicted_exactly == 0) why += ": a combination of the series is predicted exactly; leave out a channel that repeats others";
  return why;
}

std::string_view CriterionName(Criterion criterion) {
  switch (criterion) {
    case Criterion::kAic: return "aic";
    case Criterion::kBic: return "bic";
    case Criterion::kHq: return "hq";
    case Criterion::kFpe: return "fpe";
  }
  return "";
}

std::optional<Criterion> ParseCriterion(std::string_view name) {
  // The match is exact, so "AIC" gives nullopt.
  for (Criterion criterion : kCriteria)
    if (CriterionName(criterion) == name) return criterion;
  return std::nullopt;
}

double OrderCriteria::Value(Criterion criterion) const {
  switch (criterion) {
    case Criterion::kAic: return aic;
    case Criterion::kBic: return bic;
    case Criterion::kHq: return hq;
    case Criterion::kFpe: return fpe;
  }
  return 0;
}

int32_t OrderTable::Chosen(Criterion criterion) const {
  const OrderCriteria* best = nullptr;
  // The strict < keeps the earliest minimum, and because the rows rise in order, a tie goes to the
  // smaller order.
  for (const OrderCriteria& row : rows)
    if (best == nullptr || row.Value(criterion) < best->Value(criterion)) best = &row;
  return best == nullptr ? 0 : best->order;
}

// The single-recording overloads pass an empty Trials, which the trial overloads treat as one span
// of NT samples.
int32_t DefaultMaxOrder(int32_t NT, int32_t NV, int32_t n_freqs) { return DefaultMaxOrder(Trials{}, NT, NV, n_freqs); }

int32_t LargestOrderAllowed(int32_t NT, int32_t NV, int32_t n_freqs) {
  return LargestOrderAllowed(Trials{}, NT, NV, n_freqs);
}

int32_t LargestMaxOrder(int32_t NT, int32_t NV) { return LargestMaxOrder(Trials{}, NT, NV); }

namespace {

int64_t ShortestTrial(const Trials& trials, int32_t NT) {
  // With no lengths or one length, the whole recording is the span the lags live in.
  if (trials.lengths.size() <= 1) return NT;
  return *std::min_element(trials.lengths.begin(), trials.lengths.end());
}

}  // namespace

int32_t DefaultMaxOrder(const Trials& trials, int32_t NT, int32_t NV, int32_t n_freqs) {
  const double span = static_cast<double>(ShortestTrial(trials, NT));
  // A span of 1000 gives round(12 * 1.778) = 21, a span of 100 gives 12 and a span of 50 gives
  // round(10.09) = 10.
  const auto statsmodels = static_cast<int32_t>(std::lround(12 * std::pow(span / 100.0, 0.25)));
  return std::min(statsmodels, LargestOrderAllowed(trials, NT, NV, n_freqs));
}

int32_t LargestOrderAllowed(const Trials& trials, int32_t NT, int32_t NV, int32_t n_freqs) {
  int32_t largest = LargestMaxOrder(trials, NT, NV);
  // An order must stay below the FFT length: n_freqs = 8 allows at most 15.
  if (n_freqs > 0) largest = std::min(largest, 2 * n_freqs - 1);
  const int64_t K = TrialCount(trials);
  // MinimumSamples over K trials: NV (P+1) lagged observations, NT - K P.
  while (largest > 0 && int64_t{NV} * (largest + 1) + K * largest > NT) --largest;
  return largest;
}

int32_t LargestMaxOrder(const Trials& trials, int32_t NT, int32_t NV) {
  if (NT < 1 || NV < 1) return 0;
  const int64_t K = TrialCount(trials);
  // From Pmax NV <= NT - K Pmax - 1 it follows that Pmax <= (NT - 1) / (NV + K). NT = 98, NV = 3
  // and K = 1 give 97 / 4 = 24.
  int64_t largest = (int64_t{NT} - 1) / (int64_t{NV} + K);
  largest = std::min(largest, ShortestTrial(trials, NT) - 1);
  // Clamped below at 0, because a shortest trial of one sample gives -1, and above at
  // TMatMat::kCapacity - 1.
  return static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(largest, TMatMat::kCapacity - 1)));
}

OrderTable SelectOrder(const Matrix& samples, std::optional<int32_t> max_order, FitMethod method,
                       const RunProgress& progress, const Trials& trials) {
  const int32_t NT = samples.NR;
  const int32_t NV = samples.NC;
  SpansOf(trials, NT);
  if (!max_order) {
    // The default is bounded by LargestOrderAllowed, which also covers the fit, so the default
    // order can both be tabled and fitted.
    if (LargestOrderAllowed(trials, NT, NV) < 1) {
      throw std::invalid_argument("too few samples to choose an order: " + Text(NT) + " samples of " + Text(NV) +
                                  " series" +
                                  (trials.lengths.size() > 1
                                       ? " in " + Text(static_cast<int64_t>(trials.lengths.size())) + " trials"
                                       : std::string()));
    }
    max_order = DefaultMaxOrder(trials, NT, NV);
  }
  // An explicit max_order is checked only against the table's bound, LargestMaxOrder.
  CheckMaxOrder(NT, NV, *max_order, trials);
  CheckTrials(trials, NT, *max_order);
  return method == FitMethod::kFast ? FastOrderTable(samples, *max_order, progress, trials)
                                    : ExactOrderTable(samples, *max_order, progress, trials);
}

OrderTable ExactOrderTable(const Matrix& samples, int32_t max_order, const RunProgress& progress,
                           const Trials& trials) {
  const int32_t NT = samples.NR;
  const int32_t NV = samples.NC;
  // The progress share given to the autocovariance, NT / (NT + NV max_order). NT = 1000, NV = 4
  // and max_order = 25 give 1000 / 1100 ≈ 0.909.
  const double covariance_share =
      static_cast<double>(NT) / (static_cast<double>(NT) + static_cast<double>(NV) * max_order);

  // The covariance of the lagged vectors at the largest order sums exactly
  // the observations t = max_order+1..NT (of each trial) that every order
  // shares.
  Matrix ACMat;
  {
    // AutoCov3 gets a copy, so the centring it does leaves the caller's samples unchanged.
    Matrix X = CopyOf(samples);
    AutoCov3(X, ACMat, NT, NV, max_order, trials, SliceProgress(progress, 0, covariance_share));
  }

  OrderTable table;
  table.max_order = max_order;
  // T counts the observations after the first max_order of each span. For example, NT = 1000 and
  // max_order = 25 in one trial give 975.
  table.observations = static_cast<int32_t>(LaggedObservations(SpansOf(trials, NT), max_order));
  // The covariance is divided by NT, as in the run; the criteria want the
  // residual sum of squares over the T observations.
  const long double to_observations = static_cast<long double>(NT) / table.observations;
  // The sweep's relative test compares each pivot with its diagonal
  // element before any sweep.
  std::vector<real> unswept(static_cast<std::size_t>(NV) * (max_order + 1) + 1);
  // Indices are 1-based, so element 0 is unused. Each entry keeps a diagonal value before any
  // sweep, for the pivot test and the variances below.
  for (int32_t I = 1; I <= NV * (max_order + 1); ++I) unswept[I] = ACMat[I][I];
  Eigen::MatrixXd sigma(NV, NV);
  // Lag 0 occupies indices 1..NV and lag p occupies p NV+1..(p+1) NV. Sweeping the blocks in
  // ascending p leaves the residual covariance of order p in the leading block.
  for (int32_t p = 1; p <= max_order; ++p) {
    try {
      for (int32_t I = p * NV + 1; I <= (p + 1) * NV; ++I) SweepLaggedIndex(ACMat, NV, I, unswept[I]);
    } catch (const SweepFailure& failure) {
      table.stopped = "order " + Text(p) + " can't be estimated: " + failure.what();
      return table;
    }
    // Filled symmetrically from the upper triangle and rescaled from NT to T. For example, NT =
    // 1000 and T = 975 give a factor of about 1.026.
    for (int32_t I = 1; I <= NV; ++I)
      for (int32_t J = I; J <= NV; ++J)
        sigma(I - 1, J - 1) = sigma(J - 1, I - 1) = static_cast<double>(ACMat[I][J] * to_observations);
    OrderCriteria row;
    if (!Criteria(sigma, p, table.observations, row)) {
      std::vector<double> variance(NV);
      // The variances come from the unswept lag-0 diagonal on the same scale as sigma, so that
      // their shares can be compared with 1e-9.
      for (int32_t I = 1; I <= NV; ++I) variance[I - 1] = static_cast<double>(unswept[I] * to_observations);
      table.predicted_exactly = PredictedExactly(sigma, variance);
      table.stopped = NotPositiveDefinite(p, table.predicted_exactly);
      return table;
    }
    table.rows.push_back(row);
    // Progress runs from covariance_share after order 1's predecessor up to 1 at max_order.
    if (progress) progress(covariance_share + (1 - covariance_share) * p / max_order);
  }
  return table;
}

}  // namespace arflow
