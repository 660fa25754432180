#include "analysis/model/window_fits.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>

#include "analysis/exact/minimum_samples.h"
#include "analysis/model/lagged_sums_fit.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/parallel_for.h"

namespace arflow {

namespace {

// "1024 samples", with the seconds where the rate is known: "1024 samples (4 s)".
std::string SamplesText(int64_t samples, const std::optional<double>& rate_hz) {
  std::string text = std::to_string(samples) + " samples";
  if (rate_hz) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6g", static_cast<double>(samples) / *rate_hz);
    text += std::string(" (") + seconds + " s)";
  }
  return text;
}

// sum += sign * y(s) y(s-k)' over rows s = from..to (0-based) of Y, into an
// NV x NV block.
void AddProducts(const Matrix& Y, int32_t k, int64_t from, int64_t to, double sign, double* sum) {
  const int32_t NV = Y.NC;
  for (int64_t s = from; s <= to; ++s) {
    const double* x = Y[static_cast<int32_t>(s + 1)].data();
    const double* y = Y[static_cast<int32_t>(s - k + 1)].data();
    for (int32_t i = 0; i < NV; ++i)
      for (int32_t j = 0; j < NV; ++j) sum[static_cast<std::size_t>(i) * NV + j] += sign * (x[i] * y[j]);
  }
}

// The place of block (l1, l1 + k), l1 + k <= P, among the blocks of the
// lagged sums on and above the diagonal, lag after lag: BlockPair(P, 0,
// P + 1) counts them.
std::size_t BlockPair(int32_t P, int32_t l1, int32_t k) {
  const auto before = static_cast<std::size_t>(k) * (P + 1) - static_cast<std::size_t>(k) * (k - 1) / 2;
  return before + static_cast<std::size_t>(l1);
}

void AddSamples(const Matrix& Y, int64_t from, int64_t to, double sign, double* sum) {
  for (int64_t s = from; s <= to; ++s) {
    const double* x = Y[static_cast<int32_t>(s + 1)].data();
    for (int32_t i = 0; i < Y.NC; ++i) sum[i] += sign * x[i];
  }
}

}  // namespace

WindowPlan PlanWindows(int64_t samples, int32_t series, int32_t order, int32_t length, int32_t step,
                       const std::optional<double>& rate_hz, int32_t trials) {
  if (length < 1) throw std::invalid_argument("--window must be at least 1 sample");
  if (step < 1) throw std::invalid_argument("--step must be at least 1 sample");
  // Over trials, each trial's window gives its samples after the first P.
  const int64_t needed = int64_t{series} * (order + 1);
  const int64_t shortest = trials > 1 ? order + (needed + trials - 1) / trials : MinimumSamples(series, order);
  if (length < shortest) {
    throw std::invalid_argument("a window of " + SamplesText(length, rate_hz) + " is too short for " +
                                std::to_string(series) + " series at AR order " + std::to_string(order) +
                                (trials > 1 ? " over " + std::to_string(trials) + " trials" : std::string()) +
                                ": the model needs windows of at least " + SamplesText(shortest, rate_hz));
  }
  if (length > samples) {
    throw std::invalid_argument("a window of " + SamplesText(length, rate_hz) + " is longer than the " +
                                SamplesText(samples, rate_hz) + " analysed: give a shorter --window");
  }
  WindowPlan plan;
  plan.length = length;
  plan.step = step;
  plan.count = static_cast<int32_t>((samples - length) / step + 1);
  plan.block = std::gcd(length, step);
  return plan;
}

WindowSums::WindowSums(const Matrix& centred, int32_t order, const WindowPlan& plan, std::vector<int64_t> trial_starts,
                       bool window_means)
    : rows_(&centred),
      series_(centred.NC),
      order_(order),
      plan_(plan),
      trial_starts_(trial_starts.empty() ? std::vector<int64_t>{0} : std::move(trial_starts)),
      window_means_(window_means) {}

WindowSums::WindowSums(int32_t series, RowReader read, int32_t order, const WindowPlan& plan)
    : rows_(&held_),
      series_(series),
      read_(std::move(read)),
      order_(order),
      plan_(plan),
      trial_starts_{0},
      window_means_(true) {}

void WindowSums::HoldRows(int64_t first, int64_t end) {
  const int64_t held_end = held_first_ + held_.NR;
  // The rows between those held and those wanted are read and let go.
  for (int64_t skipped = held_end; skipped < first;) {
    const auto count = static_cast<int32_t>(std::min<int64_t>(first - skipped, plan_.length));
    Matrix passed;
    read_(count, passed);
    skipped += count;
  }
  const int64_t kept_from = std::max(first, held_first_);
  const int64_t read_from = std::max(first, held_end);
  Matrix fresh;
  if (end > read_from) read_(static_cast<int32_t>(end - read_from), fresh);
  Matrix rows;
  rows.NR = static_cast<int32_t>(end - first);
  rows.NC = series_;
  rows.M.Allocate(rows.NR);
  for (int64_t r = kept_from; r < read_from; ++r)
    std::swap(rows[static_cast<int32_t>(r - first + 1)], held_[static_cast<int32_t>(r - held_first_ + 1)]);
  for (int64_t r = read_from; r < end; ++r)
    std::swap(rows[static_cast<int32_t>(r - first + 1)], fresh[static_cast<int32_t>(r - read_from + 1)]);
  held_ = std::move(rows);
  held_first_ = first;
}

void WindowSums::Prepare(int32_t first, int32_t last) {
  const int64_t from = plan_.First(first) / plan_.block;
  const int64_t to = (plan_.First(last - 1) + plan_.length) / plan_.block;
  while (!blocks_.empty() && first_block_ < from) {
    blocks_.pop_front();
    ++first_block_;
  }
  if (blocks_.empty()) first_block_ = from;
  const int64_t have = first_block_ + static_cast<int64_t>(blocks_.size());
  // The windows' rows, and the order's before the first block to compute.
  if (read_) HoldRows(std::max<int64_t>(0, std::min(plan_.First(first), have * plan_.block) - order_), to * plan_.block);
  const auto trials = static_cast<int32_t>(trial_starts_.size());
  const int32_t missing = static_cast<int32_t>(to - have);
  if (missing <= 0) return;
  std::vector<PooledBlock> computed(static_cast<std::size_t>(missing));
  ParallelFor(missing, [&](int32_t b) {
    PooledBlock& pooled = computed[static_cast<std::size_t>(b)];
    pooled.sums.resize(static_cast<std::size_t>(trials));
    BlockLagProducts block;
    for (int32_t t = 0; t < trials; ++t) {
      ComputeBlockLagProducts(*rows_, trial_starts_[t] + (have + b) * plan_.block - held_first_, plan_.block, order_,
                              block);
      ClearFloatingPointFaults();
      if (t == 0) {
        pooled.within = block.within;
        pooled.across = block.across;
      } else {
        for (std::size_t e = 0; e < pooled.within.size(); ++e) pooled.within[e] += block.within[e];
        for (std::size_t e = 0; e < pooled.across.size(); ++e) pooled.across[e] += block.across[e];
      }
      RaiseFloatingPointFaults();
      pooled.sums[static_cast<std::size_t>(t)] = block.sum;
    }
  });
  for (PooledBlock& block : computed) blocks_.push_back(std::move(block));
}

void WindowSums::AddEdges(std::size_t from, std::size_t to, int32_t w, TrialEdges& edges) const {
  const Matrix& Y = *rows_;
  const int32_t NV = series_;
  const int32_t P = order_;
  const int32_t L = plan_.length;
  const std::size_t square = static_cast<std::size_t>(NV) * NV;
  // Each trial's window's first row in Y.
  std::vector<int64_t> starts;
  for (std::size_t trial = from; trial < to; ++trial) starts.push_back(trial_starts_[trial] + plan_.First(w) - held_first_);

  // The edges of block (l1, l1 + k) are the products y(u) y(u-k)' of each
  // trial's window's first rows u = k..P-l1-1 and of its last l1 rows, and,
  // where blocks are shorter than the lag, those of the later blocks
  // reaching before the window. The first and last rows' products are
  // those of row u of every trial with row u - k of every trial, one matrix
  // product each over the trials at once; for each lag the first rows' sums
  // grow as l1 falls and the last rows' as it rises, each product taken
  // once. The scratch is the caller's, made once for all the trials.
  using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  const auto trials = static_cast<Eigen::Index>(to - from);
  // Row u of every trial's window: the first P rows, then the last P.
  std::vector<std::vector<double>>& rows = edges.gathered;
  rows.resize(2 * static_cast<std::size_t>(P));
  for (int32_t r = 0; r < 2 * P; ++r) {
    const int32_t u = r < P ? r : L - 2 * P + r;
    std::vector<double>& matrix = rows[static_cast<std::size_t>(r)];
    matrix.resize(static_cast<std::size_t>(trials) * NV);
    for (std::size_t t = 0; t < starts.size(); ++t)
      std::memcpy(&matrix[t * NV], Y[static_cast<int32_t>(starts[t] + u + 1)].data(), sizeof(double) * NV);
  }
  const auto gathered = [&](int32_t u) {
    const std::size_t r = static_cast<std::size_t>(u < P ? u : u - L + 2 * P);
    return Eigen::Map<const RowMajor>(rows[r].data(), trials, NV);
  };
  std::vector<double>& before = edges.before;
  before.resize(square);
  Eigen::Map<RowMajor> sum(edges.running.data(), NV, NV);
  for (int32_t k = 0; k <= P; ++k) {
    std::fill(before.begin(), before.end(), 0.0);
    for (const int64_t w0 : starts)
      AddProducts(Y, k, std::max(w0 + plan_.block, static_cast<int64_t>(k) - held_first_), w0 + k - 1, 1, before.data());
    sum.setZero();
    for (int32_t l1 = P - k; l1 >= 0; --l1) {
      const int32_t u = P - l1 - 1;
      if (u >= k) sum.noalias() += gathered(u).transpose() * gathered(u - k);
      double* block = &edges.products[BlockPair(P, l1, k) * square];
      for (std::size_t e = 0; e < square; ++e) block[e] += before[e] + edges.running[e];
    }
    sum.setZero();
    for (int32_t l1 = 1; l1 + k <= P; ++l1) {
      sum.noalias() += gathered(L - l1).transpose() * gathered(L - l1 - k);
      double* block = &edges.products[BlockPair(P, l1, k) * square];
      for (std::size_t e = 0; e < square; ++e) block[e] += edges.running[e];
    }
  }
}

void WindowSums::AddTrialMeans(std::size_t trial, int32_t w, TrialEdges& edges) const {
  const Matrix& Y = *rows_;
  const int32_t NV = series_;
  const int32_t P = order_;
  const int32_t L = plan_.length;
  const int64_t w0 = trial_starts_[trial] + plan_.First(w) - held_first_;
  const std::size_t square = static_cast<std::size_t>(NV) * NV;
  // With the window's mean m and the sums S(l) of y over u = P-l..L-1-l,
  // block (l1, l2) loses S(l1) m' + m S(l2)' - (L - P) m m' besides.
  std::vector<double>& total = edges.total;
  std::vector<double>& mean = edges.mean;
  std::vector<double>& range_sum = edges.range_sum;
  total.assign(NV, 0.0);
  const int64_t first = plan_.First(w) / plan_.block - first_block_;
  for (int64_t b = first; b < first + L / plan_.block; ++b) {
    const std::vector<double>& sum = blocks_[static_cast<std::size_t>(b)].sums[trial];
    for (int32_t i = 0; i < NV; ++i) total[i] += sum[i];
  }
  mean.resize(NV);
  for (int32_t i = 0; i < NV; ++i) mean[i] = total[i] / L;
  range_sum.resize(NV);
  for (int32_t l = 0; l <= P; ++l) {
    range_sum = total;
    AddSamples(Y, w0, w0 + P - l - 1, -1, range_sum.data());
    AddSamples(Y, w0 + L - l, w0 + L - 1, -1, range_sum.data());
    double* cross = &edges.range_by_mean[static_cast<std::size_t>(l) * square];
    for (int32_t i = 0; i < NV; ++i)
      for (int32_t j = 0; j < NV; ++j) cross[static_cast<std::size_t>(i) * NV + j] += range_sum[i] * mean[j];
  }
  for (int32_t i = 0; i < NV; ++i)
    for (int32_t j = 0; j < NV; ++j) edges.mean_by_mean[static_cast<std::size_t>(i) * NV + j] += mean[i] * mean[j];
}

std::vector<double> WindowSums::LaggedSumsOf(int32_t w) const {
  const int32_t NV = series_;
  const int32_t P = order_;
  const std::size_t dim = static_cast<std::size_t>(NV) * (P + 1);
  const std::size_t stride = dim;
  ClearFloatingPointFaults();
  // Every product of two samples of the window in every trial, block after
  // block: C(k) in the layout of the block products.
  std::vector<double> products(static_cast<std::size_t>(NV) * stride, 0.0);
  const int64_t first = plan_.First(w) / plan_.block - first_block_;
  for (int64_t b = first; b < first + plan_.length / plan_.block; ++b) {
    const PooledBlock& block = blocks_[static_cast<std::size_t>(b)];
    for (std::size_t e = 0; e < products.size(); ++e) products[e] += block.within[e];
    if (b > first)
      for (std::size_t e = 0; e < products.size(); ++e) products[e] += block.across[e];
  }
  // What comes off each block (l1, l1 + k), added over the trials in their
  // order; block (l1, l2) of the lagged sums is C(l2 - l1) less that, its
  // mirror below.
  const std::size_t square = static_cast<std::size_t>(NV) * NV;
  TrialEdges edges;
  edges.products.assign(BlockPair(P, 0, P + 1) * square, 0.0);
  edges.range_by_mean.assign(static_cast<std::size_t>(P + 1) * square, 0.0);
  edges.mean_by_mean.assign(square, 0.0);
  edges.running.resize(square);
  // The trials' rows gathered a few hundred at a time: the gathered rows
  // stay a small share of the samples however many trials there are.
  constexpr std::size_t kEdgeTrials = 256;
  for (std::size_t from = 0; from < trial_starts_.size(); from += kEdgeTrials)
    AddEdges(from, std::min(trial_starts_.size(), from + kEdgeTrials), w, edges);
  if (window_means_)
    for (std::size_t trial = 0; trial < trial_starts_.size(); ++trial) AddTrialMeans(trial, w, edges);
  const double n = plan_.length - P;
  std::vector<double> sums(dim * dim);
  for (int32_t k = 0; k <= P; ++k) {
    for (int32_t l1 = 0; l1 + k <= P; ++l1) {
      const int32_t l2 = l1 + k;
      const double* block = &edges.products[BlockPair(P, l1, k) * square];
      const double* first_by_mean = &edges.range_by_mean[static_cast<std::size_t>(l1) * square];
      const double* second_by_mean = &edges.range_by_mean[static_cast<std::size_t>(l2) * square];
      for (int32_t i = 0; i < NV; ++i) {
        // A block on the diagonal is symmetric: its lower triangle serves both.
        for (int32_t j = 0; j < (k == 0 ? i + 1 : NV); ++j) {
          const std::size_t e = static_cast<std::size_t>(i) * NV + j;
          const double means = first_by_mean[e] + second_by_mean[static_cast<std::size_t>(j) * NV + i] -
                               n * edges.mean_by_mean[e];
          const double value =
              products[static_cast<std::size_t>(i) * stride + static_cast<std::size_t>(k) * NV + j] - block[e] - means;
          const std::size_t row = static_cast<std::size_t>(l1) * NV + i;
          const std::size_t column = static_cast<std::size_t>(l2) * NV + j;
          sums[row * dim + column] = value;
          sums[column * dim + row] = value;
        }
      }
    }
  }
  RaiseFloatingPointFaults();
  return sums;
}

VarModel WindowSums::Fit(int32_t w, bool lag_covariance_inverse) const {
  const int32_t trials = static_cast<int32_t>(trial_starts_.size());
  VarModel model = FitLaggedSums(LaggedSumsOf(w), series_, order_, plan_.length * trials, lag_covariance_inverse);
  model.fit.observations = (plan_.length - order_) * trials;
  return model;
}

}  // namespace arflow
