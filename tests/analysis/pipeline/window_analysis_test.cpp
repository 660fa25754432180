/*
 * Tests RunWindowAnalysis on SwitchingCoupling, two series whose lag-1 coupling changes direction
 * halfway. A window's significance therefore shows which half it lies in. Requests come from
 * SwitchingRequest (one record) or SwitchingTrialsRequest (40 trials time-locked to an event); a
 * test can pass a callback in each to collect every window. Runs at 1 and 4 threads, and whole
 * against streamed samples, are compared through the SHA-256 digests in the record's run list.
 * Refusals are checked by their exact messages, and the thread limit is saved and restored around
 * each run.
 */
#include "analysis/pipeline/window_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/exact/model_refusal.h"
#include "analysis/results/model_record.h"
#include "tests/scratch_folder.h"
#include "toolkit/parallel_for.h"
#include "toolkit/sample_stream.h"

namespace arflow {
namespace {

using testing_files::ScratchFolder;

// Two series whose coupling switches halfway: x1 drives x2 at lag 1 in the
// first half, x2 drives x1 in the second.
Matrix SwitchingCoupling(int samples, unsigned seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> normal;
  Matrix x;
  Create1(samples, 2, x);
  double x1 = 0, x2 = 0;
  for (int t = 1; t <= samples; ++t) {
    const bool first_half = t <= samples / 2;
    // Each series keeps 0.5 of its own past and adds unit normal noise. The 0.6 term comes from
    // the other series only in its half. Both new values use the old x1 and x2 before either is
    // updated.
    const double next1 = 0.5 * x1 + (first_half ? 0.0 : 0.6 * x2) + normal(random);
    const double next2 = 0.5 * x2 + (first_half ? 0.6 * x1 : 0.0) + normal(random);
    x1 = next1;
    x2 = next2;
    x[t][1] = x1;
    x[t][2] = x2;
  }
  return x;
}

// The share of the frequencies at which the p-value of source j on target
// i is below alpha.
double SignificantShare(const std::vector<double>& p, int32_t n_freqs, int32_t i, int32_t j, double alpha) {
  int32_t significant = 0;
  // Index (f*2+i)*2+j: frequency, then target, then source, for 2 series. The comparison adds 1
  // when the p-value is below alpha.
  for (int32_t f = 0; f < n_freqs; ++f) significant += p[(static_cast<std::size_t>(f) * 2 + i) * 2 + j] < alpha;
  return static_cast<double>(significant) / n_freqs;
}

WindowAnalysisRequest SwitchingRequest() {
  WindowAnalysisRequest request;
  // 8000 samples with windows of 1000 every 500 give (8000-1000)/500+1 = 15 windows. The coupling
  // switches after sample 4000.
  request.samples = SwitchingCoupling(8000, 3);
  request.order.order = 1;
  request.n_freqs = 32;
  request.length = 1000;
  request.step = 500;
  request.significance = SignificanceRequest{};
  return request;
}

TEST(RunWindowAnalysis, FindsEachLinkInTheHalfWhereItActs) {
  WindowAnalysisRequest request = SwitchingRequest();
  std::vector<WindowResult> windows;
  request.each = [&](const WindowResult& window) { windows.push_back(window); };
  const WindowAnalysisResult result = RunWindowAnalysis(std::move(request));
  ASSERT_EQ(windows.size(), 15u);
  EXPECT_EQ(result.record.windows->count, 15);
  for (const WindowResult& w : windows) {
    SCOPED_TRACE("window from sample " + std::to_string(w.first_sample));
    // first_sample counts from 0. Windows whose last sample is below 4000 lie wholly in the first
    // half, and those starting at 4000 or later lie wholly in the second. The window from 3500
    // spans both and gets only the threshold check.
    const int64_t last = w.first_sample + 999;
    if (last < 4000) {
      // 1 -> 2 (target 1, source 0) everywhere, 2 -> 1 hardly anywhere.
      EXPECT_EQ(SignificantShare(w.gpdc_p, 32, 1, 0, 0.01), 1.0);
      EXPECT_LE(SignificantShare(w.gpdc_p, 32, 0, 1, 0.01), 0.1);
      EXPECT_EQ(SignificantShare(w.icoh_p, 32, 1, 0, 0.01), 1.0);
    } else if (w.first_sample >= 4000) {
      EXPECT_EQ(SignificantShare(w.gpdc_p, 32, 0, 1, 0.01), 1.0);
      EXPECT_LE(SignificantShare(w.gpdc_p, 32, 1, 0, 0.01), 0.1);
      EXPECT_EQ(SignificantShare(w.icoh_p, 32, 0, 1, 0.01), 1.0);
    }
    // The thresholds are those of the measures' null: below the measure
    // exactly where the p-value is below alpha.
    for (std::size_t e = 0; e < w.gpdc.size(); ++e) {
      if (e % 3 == 0) continue;  // the diagonal of a 2 x 2 pair block
      EXPECT_EQ(w.gpdc[e] > w.gpdc_threshold[e], w.gpdc_p[e] < 0.01) << e;
    }
  }
}

TEST(RunWindowAnalysis, WritesTheSetWholeAndTheSameBytesForAnyNumberOfThreads) {
  ScratchFolder one, four;
  const auto run = [](const std::string& base, int32_t threads) {
    WindowAnalysisRequest request = SwitchingRequest();
    request.significance->fdr = true;
    request.base = base;
    const int32_t limit = ThreadLimit();
    SetThreadLimit(threads);
    WindowAnalysisResult result = RunWindowAnalysis(std::move(request));
    SetThreadLimit(limit);
    return result;
  };
  const WindowAnalysisResult a = run(one.Path("s.txt"), 1);
  const WindowAnalysisResult b = run(four.Path("s.txt"), 4);
  // 8 files, the record last. Each of the 7 before it must be in the record's run list, with the
  // same digest at 1 and 4 threads.
  ASSERT_EQ(a.written.size(), 8u);
  EXPECT_EQ(a.written.back(), one.Path("s-model.json"));
  for (std::size_t n = 0; n + 1 < a.written.size(); ++n) {
    // The run list is keyed by file name alone, since the two runs write into different folders.
    const std::string name = std::filesystem::path(a.written[n]).filename();
    EXPECT_NE(a.record.run->Find(name), nullptr) << name;
    EXPECT_EQ(a.record.run->Find(name)->sha256, b.record.run->Find(name)->sha256) << name;
  }
  const ModelRecord record = ReadModelRecord(one.Path("s-model.json"));
  ASSERT_TRUE(record.windows);
  EXPECT_EQ(record.windows->files.front(), "s-iCoh.nc");
  ASSERT_TRUE(record.significance && record.significance->gpdc_fdr);
  // Windows x pairs x frequencies.
  EXPECT_EQ(record.significance->gpdc_fdr->tested, 15 * 2 * 32);
  EXPECT_GT(record.significance->gpdc_fdr->discoveries, 0);
}

// A record read piece by piece from its file writes the bytes of the same
// record held whole, at a given order (never held whole) and with the order
// chosen (read whole for the choice).
TEST(RunWindowAnalysis, ARecordReadPieceByPieceWritesTheBytesOfTheRecordHeldWhole) {
  ScratchFolder folder;
  const Matrix samples = SwitchingCoupling(8000, 3);
  std::string text;
  char line[64];
  for (int32_t t = 1; t <= samples.NR; ++t) {
    // %.17g writes each double so that it reads back as the same value, so the streamed run sees
    // exactly the whole run's samples.
    std::snprintf(line, sizeof line, "%.17g %.17g\n", samples[t][1], samples[t][2]);
    text += line;
  }
  const std::string path = folder.Write("s.txt", text);
  for (const bool chosen : {false, true}) {
    SCOPED_TRACE(chosen ? "order chosen" : "order given");
    const auto run = [&](const std::string& base, bool streamed) {
      WindowAnalysisRequest request = SwitchingRequest();
      request.significance->fdr = true;
      // With no order given, the run chooses one. The comment above says the choice reads the
      // stream whole.
      if (chosen) request.order.order.reset();
      request.base = base;
      if (streamed) {
        // samples is emptied, so the stream is the only source of the data.
        Destroy1(request.samples);
        request.stream = TextSampleStream(path, samples.NR, samples.NC);
      } else {
        request.samples = CopyOf(samples);
      }
      return RunWindowAnalysis(std::move(request));
    };
    const WindowAnalysisResult whole = run(folder.Path(chosen ? "whole-auto.txt" : "whole.txt"), false);
    const WindowAnalysisResult read = run(folder.Path(chosen ? "read-auto.txt" : "read.txt"), true);
    ASSERT_EQ(whole.written.size(), read.written.size());
    EXPECT_EQ(read.record.order, whole.record.order);
    // Files are matched by position because their names differ by base. The last one, the record,
    // is left out.
    for (std::size_t n = 0; n + 1 < whole.written.size(); ++n) {
      const std::string name = std::filesystem::path(whole.written[n]).filename();
      const std::string same = std::filesystem::path(read.written[n]).filename();
      ASSERT_NE(read.record.run->Find(same), nullptr) << same;
      EXPECT_EQ(read.record.run->Find(same)->sha256, whole.record.run->Find(name)->sha256) << name;
    }
  }
}

// 40 trials of 400 samples at 100 Hz, each switching at its sample 200, the
// event: windows of 1 s every 0.5 s, time-locked to it.
WindowAnalysisRequest SwitchingTrialsRequest() {
  const int32_t trials = 40, length = 400;
  WindowAnalysisRequest request;
  Create1(trials * length, 2, request.samples);
  for (int32_t k = 0; k < trials; ++k) {
    const Matrix trial = SwitchingCoupling(length, 100 + k);
    for (int32_t t = 1; t <= length; ++t)
      for (int32_t i = 1; i <= 2; ++i) request.samples[k * length + t][i] = trial[t][i];
  }
  // 40 trials of 400 samples each. trial_start -200 puts each trial's first sample 200 samples, or
  // 2 s at 100 Hz, before the event. Windows of 100 every 50 give (400-100)/50+1 = 7 windows.
  request.trials.lengths.assign(trials, length);
  request.trial_start = -200;
  request.source.sampling_rate_hz = 100.0;
  request.order.order = 1;
  request.n_freqs = 32;
  request.length = 100;
  request.step = 50;
  request.significance = SignificanceRequest{};
  return request;
}

TEST(RunWindowAnalysis, OverTrialsFindsEachLinkInTheWindowsOnItsSideOfTheEvent) {
  ScratchFolder one, four;
  std::vector<WindowResult> windows;
  const auto run = [&windows](const std::string& base, int32_t threads) {
    WindowAnalysisRequest request = SwitchingTrialsRequest();
    request.base = base;
    windows.clear();
    request.each = [&windows](const WindowResult& window) { windows.push_back(window); };
    const int32_t limit = ThreadLimit();
    SetThreadLimit(threads);
    WindowAnalysisResult result = RunWindowAnalysis(std::move(request));
    SetThreadLimit(limit);
    return result;
  };
  // The 4-thread run goes first, so the windows collected at the end are those of the 1-thread
  // run.
  const WindowAnalysisResult four_threads = run(four.Path("s.txt"), 4);
  const WindowAnalysisResult result = run(one.Path("s.txt"), 1);
  ASSERT_EQ(windows.size(), 7u);
  for (const WindowResult& w : windows) {
    SCOPED_TRACE("window centred at " + std::to_string(w.centre) + " s");
    // Every window pools 40 trials of 100 samples.
    EXPECT_EQ(w.model.fit.samples, 4000);
    EXPECT_EQ(w.model.fit.observations, 40 * 99);
    // Centred from the event: the first window covers -2 s to -1 s.
    EXPECT_DOUBLE_EQ(w.centre, -1.5 + 0.5 * w.index);
    // The centres run from -1.5 s to 1.5 s. Windows centred at -1.5, -1 and -0.5 end by the event,
    // those at 0.5, 1 and 1.5 start at it or after, and the one at 0 spans it.
    if (w.centre + 0.5 <= 0) {
      EXPECT_EQ(SignificantShare(w.gpdc_p, 32, 1, 0, 0.01), 1.0);
      EXPECT_LE(SignificantShare(w.gpdc_p, 32, 0, 1, 0.01), 0.1);
    } else if (w.centre - 0.5 >= 0) {
      EXPECT_EQ(SignificantShare(w.gpdc_p, 32, 0, 1, 0.01), 1.0);
      EXPECT_LE(SignificantShare(w.gpdc_p, 32, 1, 0, 0.01), 0.1);
    } else {
      // Across the event: half of each trial's window under each coupling.
      EXPECT_EQ(SignificantShare(w.gpdc_p, 32, 1, 0, 0.01), 1.0);
      EXPECT_EQ(SignificantShare(w.gpdc_p, 32, 0, 1, 0.01), 1.0);
    }
  }
  ASSERT_TRUE(result.record.trials);
  EXPECT_EQ(result.record.trials->count, 40);
  EXPECT_DOUBLE_EQ(result.record.windows->first_centre, -1.5);
  // The 7 files are compared digest by digest with the 4-thread run.
  ASSERT_EQ(result.record.run->files.size(), 7u);
  for (const auto& [name, digest] : result.record.run->files)
    EXPECT_EQ(digest.sha256, four_threads.record.run->Find(name)->sha256) << name;
}

TEST(RunWindowAnalysis, RefusesTrialsOfDifferentLengthsSayingWhy) {
  WindowAnalysisRequest request = SwitchingTrialsRequest();
  // Trials 1 and 2 in the message are indices 0 and 1, counted from 1.
  request.trials.lengths.assign(40, 400);
  request.trials.lengths[0] = 300;
  request.trials.lengths[1] = 500;
  try {
    RunWindowAnalysis(std::move(request));
    FAIL() << "not refused";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(),
                 "windows pool the same span of every trial, and the trials differ in length: trial 1 holds 300 "
                 "samples, trial 2 500: give trials of one length (--epochs cuts them so), or leave out --window for "
                 "one model over them");
  }
}

TEST(RunWindowAnalysis, ChoosesTheOrderOnTheWholeRecordAmongThoseAWindowHolds) {
  WindowAnalysisRequest request = SwitchingRequest();
  request.order.order.reset();
  request.significance.reset();
  // 2 series at order P need 3 P + 2 samples: a window of 20 holds order 6.
  request.length = 20;
  request.step = 10;
  const WindowAnalysisResult result = RunWindowAnalysis(std::move(request));
  ASSERT_TRUE(result.record.order_selection);
  // The table stops at 6, the largest order that a window of 20 holds, though it is chosen on the
  // whole record.
  EXPECT_EQ(result.record.order_selection->table.max_order, 6);
  EXPECT_GE(result.record.order, 1);
  EXPECT_LE(result.record.order, 6);
}

TEST(RunWindowAnalysis, RefusesAWindowTooShortBeforeAnyFile) {
  ScratchFolder folder;
  WindowAnalysisRequest request = SwitchingRequest();
  // 3 x 1 + 2 = 5 samples are needed at order 1, so a window of 4 is refused.
  request.length = 4;
  request.step = 4;
  request.base = folder.Path("s.txt");
  try {
    RunWindowAnalysis(std::move(request));
    FAIL() << "not refused";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(),
                 "a window of 4 samples is too short for 2 series at AR order 1: the model needs windows of at "
                 "least 5 samples");
  }
  // The refusal comes before anything is written, so the folder stays empty.
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path("")));
}

TEST(RunWindowAnalysis, NamesTheWindowWhoseModelCantBeFitted) {
  WindowAnalysisRequest request = SwitchingRequest();
  // Series 2 holds still through the third window, samples 1000..1999.
  for (int32_t t = 1001; t <= 2000; ++t) request.samples[t][2] = 7.0;
  try {
    RunWindowAnalysis(std::move(request));
    FAIL() << "not refused";
  } catch (const ModelRefusal& error) {
    // The message names the window by its first sample, counted from 0, and by its number, counted
    // from 1, then gives the fit's own reason.
    EXPECT_EQ(std::string(error.what()).rfind("the window from sample 1000 (window 3): series 2 is constant", 0), 0u)
        << error.what();
  }
}

}  // namespace
}  // namespace arflow
