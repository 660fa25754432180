// The fit pooled over trials: one trial is the recording to the bit, the
// bytes don't depend on the thread count, a trial too short is refused by
// name, and the order table on trials finds the order of the process.
// (tests/python/test_trials.py holds the comparison with numpy's stacked
// least squares.)
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/model/fit.h"
#include "analysis/model/model_checks.h"
#include "analysis/model/order_selection.h"
#include "analysis/significance/surrogates.h"
#include "tests/var_simulation.h"
#include "toolkit/parallel_for.h"

namespace arflow {
namespace {

using testing_var::FiveSeriesModel;
using testing_var::SimulateTrials;

// Sets the thread limit for as long as the object lives; the destructor sets it to
// AvailableCores(), whatever it was before.
class ThreadLimitFor {
 public:
  explicit ThreadLimitFor(int32_t threads) { SetThreadLimit(threads); }
  ~ThreadLimitFor() { SetThreadLimit(AvailableCores()); }
};

// Compares bit patterns with memcmp, which is stricter than ==: -0.0 and 0.0 differ here.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(double) * a.size()) == 0;
}

// Every number of a fitted model, in one list.
std::vector<double> NumbersOf(const VarModel& model) {
  // The order in which the parts are appended must stay fixed, since SameBits compares the lists
  // position by position.
  std::vector<double> numbers = model.sigma.values;
  for (const DenseMatrix& a : model.coefficients) numbers.insert(numbers.end(), a.values.begin(), a.values.end());
  numbers.insert(numbers.end(), model.fit.lag_covariance_inverse.values.begin(),
                 model.fit.lag_covariance_inverse.values.end());
  numbers.insert(numbers.end(), model.fit.variance.begin(), model.fit.variance.end());
  return numbers;
}

// Names and other fields keep their defaults; only lengths and demeaning are set.
Trials TrialsOf(std::vector<int64_t> lengths, Demeaning demeaning = Demeaning::kTrial) {
  Trials trials;
  trials.lengths = std::move(lengths);
  trials.demeaning = demeaning;
  return trials;
}

constexpr FitMethod kMethods[] = {FitMethod::kExact, FitMethod::kFast};

TEST(PooledFit, OneTrialIsTheRecordingToTheBit) {
  const Matrix x = SimulateTrials(FiveSeriesModel(), {1500}, 11);
  for (FitMethod method : kMethods) {
    const VarModel recording = Fit(CopyOf(x), 3, {.method = method});
    const VarModel trial = Fit(CopyOf(x), 3, {.method = method, .trials = TrialsOf({1500})});
    EXPECT_TRUE(SameBits(NumbersOf(recording), NumbersOf(trial))) << FitMethodName(method);
    // 1500 samples at order 3 leave 1500 - 3 = 1497 lagged observations.
    EXPECT_EQ(trial.fit.observations, 1497);
    const OrderTable one = SelectOrder(x, 8, method);
    const OrderTable pooled = SelectOrder(x, 8, method, {}, TrialsOf({1500}));
    ASSERT_EQ(one.rows.size(), pooled.rows.size());
    // The AIC must match exactly, not within a tolerance, for every order the table reached.
    for (std::size_t p = 0; p < one.rows.size(); ++p) EXPECT_EQ(one.rows[p].aic, pooled.rows[p].aic);
  }
}

TEST(PooledFit, SameBytesOnAnyThreadCount) {
  // Large enough that the triangle's tiles and the trials' groups are shared.
  std::vector<int64_t> lengths;
  // Lengths cycle through 60, 67, 74, 81, 88, so the trials differ in length.
  for (int k = 0; k < 40; ++k) lengths.push_back(60 + 7 * (k % 5));
  std::vector<DenseMatrix> model(2, DenseMatrix(12, 12));
  for (int i = 0; i < 12; ++i) {
    model[0](i, i) = 0.4;
    // Each series follows itself at lag 1 and its neighbour, wrapping from 12 back to 1, at lag 2.
    model[1](i, (i + 1) % 12) = 0.2;
  }
  const Matrix x = SimulateTrials(model, lengths, 5);
  for (FitMethod method : kMethods) {
    std::vector<double> first;
    for (int32_t threads : {1, 2, 5}) {
      // Declared inside the loop so that each thread count holds for one fit and its whiteness
      // test only.
      const ThreadLimitFor limit(threads);
      const VarModel fitted = Fit(CopyOf(x), 9, {.method = method, .trials = TrialsOf(lengths)});
      std::vector<double> numbers = NumbersOf(fitted);
      const Whiteness w = TestWhiteness(fitted, 20);
      numbers.push_back(w.q);
      numbers.push_back(w.q_adjusted);
      // The run on one thread is the reference that the runs on 2 and 5 threads must match bit for
      // bit.
      if (first.empty()) first = numbers;
      EXPECT_TRUE(SameBits(first, numbers)) << FitMethodName(method) << " on " << threads << " threads";
    }
  }
}

TEST(PooledSurrogates, EachTrialDrawsOnItsOwnTheSameOnAnyThreadCount) {
  const std::vector<int64_t> lengths = {300, 256, 301};
  const Matrix x = SimulateTrials(FiveSeriesModel(), lengths, 3);
  // The trials start at rows 1, 301 and 557 and hold 857 rows in all.
  const Matrix all = PhaseRandomized(x, 9, 4, TrialsOf(lengths));
  // The first trial draws what a recording of it alone draws; the last what it
  // draws whatever the trials before it hold.
  Matrix first, last;
  Create1(300, 5, first);
  Create1(301, 5, last);
  for (int32_t t = 1; t <= 300; ++t) std::memcpy(first[t].data(), x[t].data(), sizeof(real) * 5);
  const Matrix alone = PhaseRandomized(first, 9, 4);
  Matrix changed = CopyOf(x);
  // Rows 1..556 are the first two trials. Changing series 1 there must leave the third trial's
  // surrogate unchanged, which shows it draws independently of the trials before it.
  for (int32_t t = 1; t <= 556; ++t) changed[t][1] = 2 * changed[t][1] + 1;
  const Matrix other = PhaseRandomized(changed, 9, 4, TrialsOf(lengths));
  // ASSERT_EQ stops at the first differing element, so a mismatch doesn't flood the log.
  for (int32_t t = 1; t <= 300; ++t)
    for (int32_t i = 1; i <= 5; ++i) ASSERT_EQ(all[t][i], alone[t][i]);
  for (int32_t t = 557; t <= 857; ++t)
    for (int32_t i = 1; i <= 5; ++i) ASSERT_EQ(all[t][i], other[t][i]);

  SurrogateSettings settings;
  settings.order = 3;
  settings.n_freqs = 16;
  settings.surrogates = 20;
  settings.trials = TrialsOf(lengths);
  std::vector<double> thresholds;
  // The gpdc thresholds are compared bitwise across 1 and 3 threads, with the first run as the
  // reference.
  for (int32_t threads : {1, 3}) {
    settings.threads = threads;
    const SurrogateSignificance s = SurrogateThresholds(x, settings);
    if (thresholds.empty()) thresholds = s.gpdc_threshold;
    EXPECT_TRUE(SameBits(thresholds, s.gpdc_threshold)) << threads << " threads";
  }
}

TEST(PooledFit, RefusesWhatTheTrialsCantSupport) {
  struct Case {
    const char* name;
    std::vector<int64_t> lengths;
    Demeaning demeaning;
    int32_t order;
    const char* message;
  };
  // Each message is compared whole, so changing the wording of a refusal means changing it here.
  const Case cases[] = {
      {"short trial", {40, 3, 40}, Demeaning::kTrial, 3,
       "trial 2 (b.txt) has 3 samples, fewer than the 4 that every trial needs at AR order 3: leave it out or lower "
       "the order"},
      {"ensemble of unequal lengths", {40, 41, 2}, Demeaning::kEnsemble, 1,
       "ensemble demeaning removes the mean over the trials at each time point, so the trials must be of one length; "
       "these have 2 to 41 samples: demean each trial (--demean trial) or cut them to one length"},
      {"ensemble of one recording", {}, Demeaning::kEnsemble, 1,
       "ensemble demeaning removes the mean over the trials at each time point, which needs at least 2 trials: one "
       "recording is demeaned by its own means"},
      {"few observations", {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 11}, Demeaning::kTrial, 5,
       "too few samples: 5 series at AR order 5 need at least 30 lagged observations (the samples of each trial after "
       "its first 5), the 13 trials give 18"},
      {"lengths beyond the samples", {40, 50}, Demeaning::kTrial, 1,
       "the trial lengths add up to 90 samples, the data have 83"},
  };
  // One recording of 83 samples is cut differently by each case's trial lengths.
  const Matrix x = SimulateTrials(FiveSeriesModel(), {83}, 1);
  for (const Case& c : cases) {
    Trials trials = TrialsOf(c.lengths, c.demeaning);
    // Three names cover every case; the short-trial message names trial 2 by its name, b.txt.
    trials.names = {"a.txt", "b.txt", "c.txt"};
    for (FitMethod method : kMethods) {
      try {
        Fit(CopyOf(x), c.order, {.method = method, .trials = trials});
        ADD_FAILURE() << c.name << ": not refused";
      } catch (const std::invalid_argument& refusal) {
        EXPECT_STREQ(refusal.what(), c.message) << c.name;
      }
    }
  }
}

TEST(PooledOrderTable, FindsTheOrderOfTheProcessAndLeavesOutEachTrialsFirstSamples) {
  // Trial 4 is the shortest at 131 samples, and the default largest order follows from it.
  std::vector<int64_t> lengths(25, 160);
  lengths[3] = 131;
  const Matrix x = SimulateTrials(FiveSeriesModel(), lengths, 21);
  const Trials trials = TrialsOf(lengths);
  for (FitMethod method : kMethods) {
    const OrderTable table = SelectOrder(x, std::nullopt, method, {}, trials);
    // statsmodels' rule of the shortest trial: round(12 (131/100)^(1/4)) = 13.
    EXPECT_EQ(table.max_order, 13);
    // Each of the 25 trials drops its first 13 samples, the largest order, so every order is
    // scored on the same observations.
    EXPECT_EQ(table.observations, x.NR - 25 * 13);
    EXPECT_EQ(table.Chosen(Criterion::kAic), 3) << FitMethodName(method);
    EXPECT_EQ(table.Chosen(Criterion::kHq), 3) << FitMethodName(method);
  }
}

}  // namespace
}  // namespace arflow
