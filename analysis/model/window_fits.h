#pragma once

// Models over time: a fast fit (analysis/model/fast_fit.h) at every position
// of a window that slides over a continuous record, updated instead of
// refitted. The record is cut into blocks whose lag products
// (analysis/fast/block_lag_products.h) are computed once; each window's
// normal equations are the sum of its blocks' in block order, with no
// subtraction of the blocks that leave, so nothing drifts, and are then
// solved as the fast fit solves them. Each window's model equals a fast fit of
// that window's own samples (its own column means removed) to about 1e-12
// relative where the lagged covariance is well conditioned.
//
// Over trials of one length (analysis/exact/trials.h), windows are
// time-locked to the trials' start: window w is the same span of every
// trial, no lag crossing a trial or a window, as a pooled fast fit of that
// span cut from every trial. Each block's lag products are added over the
// trials in their order once, so that a window sums its blocks once however
// many trials there are; then each trial's edges and means are taken off in
// trial order.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "analysis/exact/trials.h"
#include "analysis/fast/block_lag_products.h"
#include "analysis/model/var_model.h"
#include "toolkit/containers.h"

namespace arflow {

struct WindowPlan {
  int32_t length = 0;  // samples of each window
  int32_t step = 0;    // samples from one window's start to the next's
  int32_t count = 0;   // the windows: every start that leaves a whole window
  // Samples of each block: the greatest common divisor of length and step,
  // so that every window is whole blocks.
  int32_t block = 0;

  // The first sample (0-based) of window w.
  int64_t First(int32_t w) const { return static_cast<int64_t>(w) * step; }
};

// The windows of `length` samples every `step` samples over `samples`
// samples of `series` series at order `order` (over `trials` trials, each of
// `samples`, the window the same span of each). Throws std::invalid_argument
// with what to change: a length or step below 1 sample, a window shorter
// than the model allows (naming the shortest, MinimumSamples of
// analysis/exact/minimum_samples.h, or over trials the shortest whose
// lagged observations in all the trials reach NV (P+1), in seconds too
// where `rate_hz` is known), or a window longer than the samples.
WindowPlan PlanWindows(int64_t samples, int32_t series, int32_t order, int32_t length, int32_t step,
                       const std::optional<double>& rate_hz = std::nullopt, int32_t trials = 1);

// The block lag products of a record for a run of consecutive windows, the
// blocks kept only while a window still to come needs them, so that memory
// doesn't grow with the record.
class WindowSums {
 public:
  // `centred`: the record, its column means removed (the sums are the same
  // for any shift of the samples, and centring keeps their digits), NT x
  // NV, as long as the plan's windows; it must outlive this object.
  // `trial_starts`: the first row (0-based) of each trial, each trial as
  // long as the plan's samples; empty: one record from row 0. With
  // `window_means` each trial's window has its own means removed (as a fit
  // of its samples alone); without, nothing is removed (--demean none).
  WindowSums(const Matrix& centred, int32_t order, const WindowPlan& plan,
             std::vector<int64_t> trial_starts = {}, bool window_means = true);

  // Creates X (empty) and fills it with the next X.NR rows of a record, its
  // column means removed, in order from its first.
  using RowReader = std::function<void(int32_t count, Matrix& X)>;
  // One continuous record of `series` series read piece by piece: only the
  // rows of the windows last prepared (and the order's before them) are
  // held, so memory doesn't grow with the record. The same sums, to the
  // bit, as over the whole record centred.
  WindowSums(int32_t series, RowReader read, int32_t order, const WindowPlan& plan);
  // The rows held are its own.
  WindowSums(const WindowSums&) = delete;
  WindowSums& operator=(const WindowSums&) = delete;

  // Computes the blocks of windows first..last-1 on every core (each block
  // on its own, its trials in their order, so the same bytes for any number
  // of threads) and forgets the blocks before them. Windows are asked for
  // in increasing order.
  void Prepare(int32_t first, int32_t last);

  // The centred lagged sums of window w, in the layout of LaggedSums
  // (analysis/fast/lag_products.h), added over the trials: what a fast fit
  // of the window's own samples solves. Window w must be among the last
  // prepared; safe to call from several threads at once.
  std::vector<double> LaggedSumsOf(int32_t w) const;

  // The model of window w, as FitLaggedSums gives it (fit.samples is the
  // window's length times the trials, fit.observations theirs after the
  // first `order` samples of each trial's window). Throws what
  // FitLaggedSums throws.
  // With lag_covariance_inverse the model keeps it (its significance).
  VarModel Fit(int32_t w, bool lag_covariance_inverse) const;

 private:
  // A block's lag products added over the trials, and each trial's sum of
  // its samples.
  struct PooledBlock {
    std::vector<double> within;
    std::vector<double> across;
    std::vector<std::vector<double>> sums;  // per trial, NV
  };

  // What the trials' windows add up to beyond their blocks' products, over
  // the trials: the products that their blocks hold but the window's lagged
  // sums don't (those at its edges), NV x NV for each block (l1, l1 + k) of
  // the lagged sums, lag after lag; and, where each window's means come
  // off, the sums S(l) of each window's samples u = P-l..L-1-l times its
  // mean m, S(l) m' for each l, and m m'.
  struct TrialEdges {
    std::vector<double> products;
    std::vector<double> range_by_mean;
    std::vector<double> mean_by_mean;
    // Scratch, kept from one trial, or gathering of trials, to the next:
    // the sums of the products before and at an edge, NV x NV, and each
    // row of a window gathered from every trial.
    std::vector<double> before, running, total, mean, range_sum;
    std::vector<std::vector<double>> gathered;
  };
  // Adds the edges' products of trials from..to-1's window w to `edges`.
  void AddEdges(std::size_t from, std::size_t to, int32_t w, TrialEdges& edges) const;
  // Adds trial `trial`'s window w's means to `edges`.
  void AddTrialMeans(std::size_t trial, int32_t w, TrialEdges& edges) const;
  // Holds rows first..end-1 of the record read piece by piece, reading
  // those after the rows held.
  void HoldRows(int64_t first, int64_t end);

  // The centred record, or the rows of it held; row r (0-based) of the
  // record is row r - held_first_ + 1 of it.
  const Matrix* rows_;
  int32_t series_;
  RowReader read_;
  Matrix held_;
  int64_t held_first_ = 0;
  int32_t order_;
  WindowPlan plan_;
  std::vector<int64_t> trial_starts_;
  bool window_means_;
  int64_t first_block_ = 0;  // the block index of blocks_.front()
  std::deque<PooledBlock> blocks_;
};

}  // namespace arflow
