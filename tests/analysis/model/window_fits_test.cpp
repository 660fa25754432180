#include "analysis/model/window_fits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/exact/trials.h"
#include "analysis/model/fast_fit.h"
#include "analysis/model/fit.h"
#include "tests/var_simulation.h"
#include "toolkit/column_statistics.h"
#include "toolkit/parallel_for.h"

namespace arflow {
namespace {

// Four coupled series, an offset far from zero and a slow drift, so that
// every window's own means differ from the record's and from each other's.
Matrix DriftingRecord(int samples) {
  std::vector<DenseMatrix> a(2, DenseMatrix(4, 4));
  for (int i = 0; i < 4; ++i) {
    a[0](i, i) = 0.5;
    a[1](i, i) = -0.3;
    a[0]((i + 1) % 4, i) = 0.3;
  }
  Matrix x = testing_var::Simulate(a, samples, 11);
  for (int32_t t = 1; t <= x.NR; ++t)
    for (int32_t i = 1; i <= x.NC; ++i) x[t][i] = 250.0 * i + 3e-3 * t + x[t][i];
  return x;
}

Matrix Rows(const Matrix& x, int64_t first, int32_t count) {
  Matrix part;
  Create1(count, x.NC, part);
  for (int32_t t = 1; t <= count; ++t)
    for (int32_t i = 1; i <= x.NC; ++i) part[t][i] = x[static_cast<int32_t>(first) + t][i];
  return part;
}

// max |a - b| over max |b|: the matrix's own scale.
double RelativeDifference(const DenseMatrix& a, const DenseMatrix& b) {
  double difference = 0, scale = 0;
  for (std::size_t e = 0; e < b.values.size(); ++e) {
    difference = std::max(difference, std::fabs(a.values[e] - b.values[e]));
    scale = std::max(scale, std::fabs(b.values[e]));
  }
  return difference / scale;
}

// Every window of a plan, fitted as the runs fit them: in batches, the
// blocks kept from one batch to the next.
std::vector<VarModel> FitEveryWindow(const Matrix& centred, int32_t order, const WindowPlan& plan, int32_t batch) {
  WindowSums sums(centred, order, plan);
  std::vector<VarModel> models;
  for (int32_t first = 0; first < plan.count; first += batch) {
    const int32_t last = std::min(plan.count, first + batch);
    sums.Prepare(first, last);
    for (int32_t w = first; w < last; ++w) models.push_back(sums.Fit(w, true));
  }
  return models;
}

struct WindowCase {
  const char* name;
  int32_t length;
  int32_t step;
  int32_t order;
};

class EveryWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(EveryWindow, EqualsAFastFitOfTheWindowsOwnSamples) {
  const WindowCase& c = GetParam();
  const Matrix record = DriftingRecord(3000);
  Matrix centred = CopyOf(record);
  SubtractColumnMeans(centred);
  const WindowPlan plan = PlanWindows(record.NR, record.NC, c.order, c.length, c.step);
  const std::vector<VarModel> models = FitEveryWindow(centred, c.order, plan, 3);
  ASSERT_EQ(static_cast<int32_t>(models.size()), (3000 - c.length) / c.step + 1);
  for (int32_t w = 0; w < plan.count; ++w) {
    SCOPED_TRACE("window " + std::to_string(w));
    const VarModel own = FitFast(Rows(record, plan.First(w), c.length), c.order);
    const VarModel& model = models[w];
    EXPECT_EQ(model.fit.samples, c.length);
    EXPECT_LT(RelativeDifference(model.sigma, own.sigma), 1e-9);
    for (int32_t k = 0; k < c.order; ++k) EXPECT_LT(RelativeDifference(model.coefficients[k], own.coefficients[k]), 1e-9);
    EXPECT_LT(RelativeDifference(model.fit.lag_covariance_inverse, own.fit.lag_covariance_inverse), 1e-9);
    for (int32_t i = 0; i < record.NC; ++i)
      EXPECT_NEAR(model.fit.variance[i], own.fit.variance[i], 1e-9 * own.fit.variance[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(WindowFits, EveryWindow,
                         ::testing::Values(WindowCase{"StepDividesTheWindow", 600, 150, 3},
                                           WindowCase{"BlocksShorterThanTheStep", 500, 200, 4},
                                           WindowCase{"WindowsThatDontOverlap", 400, 400, 2},
                                           WindowCase{"BlocksAsShortAsTheOrder", 300, 10, 10},
                                           WindowCase{"BlocksShorterThanTheOrder", 300, 8, 10},
                                           WindowCase{"BlocksOfOneSample", 100, 7, 3}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Trials of the drifting process, each with an offset of its own and one
// evoked response, the same in every trial, so that each demeaning removes
// something different; `scale` sizes the record's offset, the trials' and
// the evoked response (small where nothing is removed: the normal equations
// of samples far from zero are as ill-conditioned as their means are large).
Matrix EvokedTrials(int32_t trials, int32_t length, double scale) {
  Matrix x = DriftingRecord(trials * length);
  for (int32_t k = 0; k < trials; ++k) {
    for (int32_t t = 1; t <= length; ++t) {
      const double evoked = 40.0 * std::sin(t / 15.0);
      for (int32_t i = 1; i <= x.NC; ++i)
        x[k * length + t][i] += (scale - 1) * 250.0 * i + scale * (7.0 * k * i + evoked * i);
    }
  }
  return x;
}

class EveryPooledWindow : public ::testing::TestWithParam<Demeaning> {};

TEST_P(EveryPooledWindow, EqualsAPooledFastFitOfItsSpanCutFromEveryTrial) {
  const Demeaning demeaning = GetParam();
  const int32_t trials = 5, length = 400, order = 3;
  const Matrix record = EvokedTrials(trials, length, demeaning == Demeaning::kNone ? 0.01 : 1.0);
  Trials pooled;
  pooled.lengths.assign(trials, length);
  pooled.demeaning = demeaning;
  // As the window runs centre trials: the trials' own demeaning first, each
  // trial's window then its own means unless nothing is removed.
  Matrix centred = CopyOf(record);
  if (demeaning != Demeaning::kNone) RemoveTrialMeans(centred, SpansOf(pooled, centred.NR), demeaning);
  std::vector<int64_t> starts;
  for (int32_t k = 0; k < trials; ++k) starts.push_back(static_cast<int64_t>(k) * length);
  // Blocks of 50 samples, and of 2, shorter than the order.
  for (const int32_t step : {50, 2}) {
    SCOPED_TRACE("step " + std::to_string(step));
    const WindowPlan plan = PlanWindows(length, record.NC, order, 200, step);
    WindowSums sums(centred, order, plan, starts, demeaning != Demeaning::kNone);
    sums.Prepare(0, plan.count);
    for (int32_t w = 0; w < plan.count; ++w) {
      SCOPED_TRACE("window " + std::to_string(w));
      Matrix cut;
      Create1(trials * plan.length, record.NC, cut);
      for (int32_t k = 0; k < trials; ++k)
        for (int32_t t = 1; t <= plan.length; ++t)
          for (int32_t i = 1; i <= record.NC; ++i)
            cut[k * plan.length + t][i] = record[static_cast<int32_t>(starts[k] + plan.First(w)) + t][i];
      FitOptions pooled_fast;
      pooled_fast.method = FitMethod::kFast;
      pooled_fast.trials.lengths.assign(trials, plan.length);
      pooled_fast.trials.demeaning = demeaning;
      const VarModel own = Fit(std::move(cut), order, pooled_fast);
      const VarModel model = sums.Fit(w, true);
      EXPECT_EQ(model.fit.samples, own.fit.samples);
      EXPECT_EQ(model.fit.observations, own.fit.observations);
      EXPECT_LT(RelativeDifference(model.sigma, own.sigma), 1e-9);
      for (int32_t k = 0; k < order; ++k) EXPECT_LT(RelativeDifference(model.coefficients[k], own.coefficients[k]), 1e-9);
      EXPECT_LT(RelativeDifference(model.fit.lag_covariance_inverse, own.fit.lag_covariance_inverse), 1e-9);
    }
  }
}

// Over trials, windows prepared one at a time, two at a time or all at once
// give the same bits: the blocks kept from one batch for the next are those
// a batch would compute.
TEST(WindowFits, TrialWindowsGiveTheSameBitsInBatchesOfAnySize) {
  const int32_t trials = 5, length = 400, order = 3;
  const Matrix record = EvokedTrials(trials, length, 1.0);
  Trials pooled;
  pooled.lengths.assign(trials, length);
  Matrix centred = CopyOf(record);
  RemoveTrialMeans(centred, SpansOf(pooled, centred.NR), Demeaning::kTrial);
  std::vector<int64_t> starts;
  for (int32_t k = 0; k < trials; ++k) starts.push_back(static_cast<int64_t>(k) * length);
  const WindowPlan plan = PlanWindows(length, record.NC, order, 200, 50);
  WindowSums all(centred, order, plan, starts);
  all.Prepare(0, plan.count);
  for (const int32_t batch : {1, 2}) {
    SCOPED_TRACE(batch);
    WindowSums batched(centred, order, plan, starts);
    for (int32_t first = 0; first < plan.count; first += batch) {
      const int32_t last = std::min(plan.count, first + batch);
      batched.Prepare(first, last);
      for (int32_t w = first; w < last; ++w) EXPECT_EQ(batched.LaggedSumsOf(w), all.LaggedSumsOf(w)) << "window " << w;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(WindowFits, EveryPooledWindow,
                         ::testing::Values(Demeaning::kTrial, Demeaning::kEnsemble, Demeaning::kNone),
                         [](const auto& param_info) { return std::string(DemeaningName(param_info.param)); });

TEST(WindowFits, SameBytesForAnyNumberOfThreads) {
  Matrix centred = DriftingRecord(2000);
  SubtractColumnMeans(centred);
  const WindowPlan plan = PlanWindows(centred.NR, centred.NC, 3, 400, 100);
  const int32_t limit = ThreadLimit();
  SetThreadLimit(1);
  const std::vector<VarModel> one = FitEveryWindow(centred, 3, plan, 2);
  SetThreadLimit(4);
  const std::vector<VarModel> four = FitEveryWindow(centred, 3, plan, 7);
  SetThreadLimit(limit);
  for (std::size_t w = 0; w < one.size(); ++w) {
    EXPECT_EQ(one[w].sigma.values, four[w].sigma.values);
    for (std::size_t k = 0; k < one[w].coefficients.size(); ++k)
      EXPECT_EQ(one[w].coefficients[k].values, four[w].coefficients[k].values);
  }
}

// A record read piece by piece, its means from a first pass, gives every
// window the bits of the record held whole and centred: with windows that
// overlap, and with steps longer than the window, whose rows between
// windows are read and let go.
TEST(WindowFits, RowsReadPieceByPieceGiveTheSameBitsAsTheWholeRecord) {
  const Matrix record = DriftingRecord(3000);
  Matrix centred = CopyOf(record);
  SubtractColumnMeans(centred);
  ColumnMeans pass(record.NC);
  pass.Add(Rows(record, 0, 1000));
  pass.Add(Rows(record, 1000, 2000));
  const std::vector<long double> means = pass.Means();
  for (const WindowCase& c : {WindowCase{"overlapping", 600, 150, 3}, WindowCase{"gaps", 300, 450, 4},
                              WindowCase{"blocks shorter than the order", 300, 8, 10}}) {
    SCOPED_TRACE(c.name);
    const WindowPlan plan = PlanWindows(record.NR, record.NC, c.order, c.length, c.step);
    int64_t next = 0;
    int32_t most_rows = 0;
    WindowSums read(record.NC, [&](int32_t count, Matrix& rows) {
      rows = Rows(record, next, count);
      next += count;
      most_rows = std::max(most_rows, count);
      SubtractMeans(rows, means);
    }, c.order, plan);
    WindowSums whole(centred, c.order, plan);
    for (int32_t first = 0; first < plan.count; first += 3) {
      const int32_t last = std::min(plan.count, first + 3);
      read.Prepare(first, last);
      whole.Prepare(first, last);
      for (int32_t w = first; w < last; ++w) EXPECT_EQ(read.LaggedSumsOf(w), whole.LaggedSumsOf(w)) << "window " << w;
    }
    EXPECT_LE(next, record.NR);
    // Never the record at once: at most three windows' rows and the order's.
    EXPECT_LE(most_rows, 2 * c.step + c.length + c.order);
  }
}

TEST(WindowFits, PlanCountsEveryWholeWindow) {
  const WindowPlan plan = PlanWindows(10000, 4, 3, 1024, 128);
  EXPECT_EQ(plan.count, (10000 - 1024) / 128 + 1);
  EXPECT_EQ(plan.block, 128);
  EXPECT_EQ(plan.First(2), 256);
  EXPECT_EQ(PlanWindows(1000, 2, 1, 1000, 7).count, 1);
  // Over 100 trials a window needs 32 x 11 = 352 lagged observations in
  // all: 4 in each trial's after its first 10 samples.
  EXPECT_EQ(PlanWindows(512, 32, 10, 128, 16, std::nullopt, 100).count, 25);
  EXPECT_EQ(PlanWindows(512, 32, 10, 14, 14, std::nullopt, 100).count, 36);
  try {
    PlanWindows(512, 32, 10, 13, 13, std::nullopt, 100);
    FAIL() << "not refused";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "a window of 13 samples is too short for 32 series at AR order 10 over 100 trials: "
                               "the model needs windows of at least 14 samples");
  }
}

struct Refusal {
  const char* name;
  int32_t length;
  int32_t step;
  std::optional<double> rate;
  const char* message;
};

class PlanRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(PlanRefuses, WithWhatToChange) {
  const Refusal& r = GetParam();
  try {
    PlanWindows(5000, 4, 3, r.length, r.step, r.rate);
    FAIL() << "not refused";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), r.message);
  }
}

// 4 series at order 3 need 4 (3 + 1) + 3 = 19 samples.
INSTANTIATE_TEST_SUITE_P(
    WindowFits, PlanRefuses,
    ::testing::Values(
        Refusal{"TooShortInSamples", 18, 6, std::nullopt,
                "a window of 18 samples is too short for 4 series at AR order 3: the model needs windows of at "
                "least 19 samples"},
        Refusal{"TooShortInSeconds", 16, 16, 256.0,
                "a window of 16 samples (0.0625 s) is too short for 4 series at AR order 3: the model needs "
                "windows of at least 19 samples (0.0742188 s)"},
        Refusal{"LongerThanTheRecord", 6000, 100, std::nullopt,
                "a window of 6000 samples is longer than the 5000 samples analysed: give a shorter --window"},
        Refusal{"NoStep", 100, 0, std::nullopt, "--step must be at least 1 sample"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace arflow
