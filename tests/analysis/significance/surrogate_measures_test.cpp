// The surrogate thresholds of the measures beyond iCoh and gPDC: formed from
// each surrogate's own measure as the documentation says, the same bytes on
// any number of threads, holding their level where no link exists, and
// passed by a strong link.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "analysis/model/conditional_granger.h"
#include "analysis/model/connectivity_measures.h"
#include "analysis/model/fit.h"
#include "analysis/model/frequency_response.h"
#include "analysis/model/model_measures.h"
#include "analysis/model/spectral_granger.h"
#include "analysis/significance/surrogates.h"
#include "tests/var_simulation.h"

namespace arflow {
namespace {

using testing_var::Simulate;

std::vector<ModelMeasure> EveryMeasure() {
  std::vector<ModelMeasure> measures;
  for (const ModelMeasureName& name : ModelMeasureNames()) measures.push_back(name.measure);
  return measures;
}

// Four series, each its own AR(2) process: no link anywhere.
std::vector<DenseMatrix> UncoupledModel() {
  std::vector<DenseMatrix> a(2, DenseMatrix(4, 4));
  for (int i = 0; i < 4; ++i) {
    a[0](i, i) = 0.6 - 0.15 * i;
    a[1](i, i) = -0.25;
  }
  return a;
}

// The same with a strong link from series 1 to series 2 at lag 1.
std::vector<DenseMatrix> LinkedModel() {
  std::vector<DenseMatrix> a = UncoupledModel();
  a[0](1, 0) = 0.5;
  return a;
}

SurrogateSettings Settings(int surrogates, double alpha, int threads) {
  SurrogateSettings settings;
  settings.order = 2;
  settings.n_freqs = 16;
  settings.alpha = alpha;
  settings.surrogates = surrogates;
  settings.seed = 17;
  settings.threads = threads;
  settings.measures = EveryMeasure();
  return settings;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Each measure by its own function, written out apart from the pipeline's
// SpectraOf: the values one surrogate contributes.
std::vector<double> MeasureOf(ModelMeasure measure, const VarModel& model, int32_t n_freqs) {
  const FrequencyResponse response = FrequencyResponseOf(model, n_freqs);
  switch (measure) {
    case ModelMeasure::kPdc: return PartialDirectedCoherence(response);
    case ModelMeasure::kDtf: return DirectedTransferFunction(response);
    case ModelMeasure::kGeneralizedDtf: return GeneralizedDirectedTransferFunction(response, model.sigma);
    case ModelMeasure::kFullFrequencyDtf: return FullFrequencyDirectedTransferFunction(response);
    case ModelMeasure::kDirectDtf: return DirectDirectedTransferFunction(response, model.sigma);
    case ModelMeasure::kCoherence: return Coherence(response, model.sigma);
    case ModelMeasure::kPartialCoherence: return PartialCoherence(response, model.sigma);
    case ModelMeasure::kSpectralGranger: return SpectralGrangerCausality(model, n_freqs);
    case ModelMeasure::kConditionalGranger: return ConditionalGrangerCausality(model).strength;
  }
  throw std::logic_error("no such measure");
}

// The (1 - alpha) quantile as numpy.quantile's default defines it: the
// order statistic at position (S - 1) level, interpolated, found here by
// selection rather than by sorting.
double NumpyQuantile(std::vector<double> values, double level) {
  const double position = level * static_cast<double>(values.size() - 1);
  const auto k = static_cast<std::ptrdiff_t>(position);
  std::nth_element(values.begin(), values.begin() + k, values.end());
  const double low = values[static_cast<std::size_t>(k)];
  if (k + 1 == static_cast<std::ptrdiff_t>(values.size())) return low;
  const double high = *std::min_element(values.begin() + k + 1, values.end());
  return low + (position - static_cast<double>(k)) * (high - low);
}

TEST(SurrogateMeasures, AreTheQuantilesAndRanksOfEachSurrogatesOwnMeasure) {
  const Matrix x = Simulate(LinkedModel(), 400, 21);
  const SurrogateSettings settings = Settings(20, 0.1, 2);
  const SurrogateSignificance s = SurrogateThresholds(x, settings);
  ASSERT_EQ(s.measures.size(), ModelMeasureNames().size());

  std::vector<VarModel> models;
  for (int32_t n = 0; n < settings.surrogates; ++n) models.push_back(Fit(PhaseRandomized(x, settings.seed, n), 2));
  const VarModel data = Fit(CopyOf(x), 2);
  for (const ModelMeasure measure : EveryMeasure()) {
    SCOPED_TRACE(NameOf(measure).name);
    const SurrogateMeasureStatistics* found = s.Find(measure);
    ASSERT_NE(found, nullptr);
    std::vector<std::vector<double>> values;
    for (const VarModel& model : models) values.push_back(MeasureOf(measure, model, 16));
    const std::vector<double> observed = MeasureOf(measure, data, 16);
    ASSERT_EQ(found->threshold.size(), observed.size());
    ASSERT_EQ(found->threshold.size(), measure == ModelMeasure::kConditionalGranger ? 16u : 16u * 16u);
    for (std::size_t at = 0; at < observed.size(); ++at) {
      if (at / 4 % 4 == at % 4) {
        EXPECT_EQ(found->threshold[at], 0.0);
        EXPECT_TRUE(std::isnan(found->p[at]));
        continue;
      }
      std::vector<double> column;
      int above = 0;
      for (const std::vector<double>& v : values) {
        column.push_back(v[at]);
        // A tie within rounding counts as it does in the surrogates: at or above.
        above += v[at] >= observed[at] - 1e-13 * std::fabs(observed[at]);
      }
      const double expected = NumpyQuantile(column, 0.9);
      EXPECT_NEAR(found->threshold[at], expected, 1e-12 * std::fabs(expected) + 1e-300) << at;
      EXPECT_DOUBLE_EQ(found->p[at], (1.0 + above) / 21.0) << at;
    }
  }
}

TEST(SurrogateMeasures, LeaveTheThresholdsOfICohAndGpdcAsTheyWere) {
  const Matrix x = Simulate(UncoupledModel(), 300, 5);
  SurrogateSettings plain = Settings(20, 0.05, 2);
  plain.measures.clear();
  const SurrogateSignificance without = SurrogateThresholds(x, plain);
  const SurrogateSignificance with = SurrogateThresholds(x, Settings(20, 0.05, 2));
  EXPECT_TRUE(without.measures.empty());
  EXPECT_TRUE(SameBits(without.icoh_threshold, with.icoh_threshold));
  EXPECT_TRUE(SameBits(without.gpdc_threshold, with.gpdc_threshold));
  EXPECT_TRUE(SameBits(without.icoh_p, with.icoh_p));
  EXPECT_TRUE(SameBits(without.gpdc_p, with.gpdc_p));
}

TEST(SurrogateMeasures, AreTheSameBytesOnOneAndOnThreeThreads) {
  const Matrix x = Simulate(LinkedModel(), 500, 6);
  const SurrogateSignificance one = SurrogateThresholds(x, Settings(24, 0.05, 1));
  const SurrogateSignificance three = SurrogateThresholds(x, Settings(24, 0.05, 3));
  ASSERT_EQ(one.measures.size(), three.measures.size());
  for (std::size_t n = 0; n < one.measures.size(); ++n) {
    SCOPED_TRACE(NameOf(one.measures[n].measure).name);
    EXPECT_EQ(one.measures[n].measure, three.measures[n].measure);
    EXPECT_TRUE(SameBits(one.measures[n].threshold, three.measures[n].threshold));
    EXPECT_TRUE(SameBits(one.measures[n].p, three.measures[n].p));
  }
}

TEST(SurrogateMeasures, RefuseAMeasureAskedForTwice) {
  const Matrix x = Simulate(UncoupledModel(), 200, 5);
  SurrogateSettings settings = Settings(20, 0.05, 1);
  settings.measures = {ModelMeasure::kDtf, ModelMeasure::kPdc, ModelMeasure::kDtf};
  try {
    SurrogateThresholds(x, settings);
    FAIL() << "dtf twice accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "the surrogates' measure dtf is asked for twice");
  }
}

// Where no link exists, the share of points whose p-value is at most alpha
// is alpha, within the band the test states; and a strong link lies above
// its threshold at the frequency where it is strongest.
TEST(SurrogateMeasures, HoldTheirLevelOnAbsentLinksAndPassAStrongOne) {
  constexpr double kAlpha = 0.05;
  const char* files_asked = std::getenv("ARFLOW_CALIBRATION_FILES");
  const int files = files_asked != nullptr ? std::atoi(files_asked) : 24;
  std::map<ModelMeasure, std::pair<double, double>> shares;  // points above, points
  for (int file = 0; file < files; ++file) {
    const Matrix x = Simulate(UncoupledModel(), 1000, 300 + file);
    SurrogateSettings settings = Settings(59, kAlpha, 0);
    settings.seed = static_cast<uint64_t>(1000 + file);
    const SurrogateSignificance s = SurrogateThresholds(x, settings);
    for (const SurrogateMeasureStatistics& measure : s.measures) {
      auto& [above, points] = shares[measure.measure];
      for (const double p : measure.p) {
        if (std::isnan(p)) continue;
        ++points;
        above += p <= kAlpha;
      }
    }
  }
  for (const auto& [measure, counts] : shares) {
    const double share = counts.first / counts.second;
    std::printf("surrogates, %d files: null share %-5s %.4f of %.0f points at alpha %.2f\n", files,
                std::string(NameOf(measure).name).c_str(), share, counts.second, kAlpha);
    SCOPED_TRACE(NameOf(measure).name);
    // The band of conditional GC's F test (one point per pair, 12 a file);
    // on 200 files every measure lies within [0.85, 1.1] alpha.
    EXPECT_GE(share, 0.6 * kAlpha);
    EXPECT_LE(share, 1.5 * kAlpha);
  }

  const Matrix linked = Simulate(LinkedModel(), 1000, 77);
  const SurrogateSignificance s = SurrogateThresholds(linked, Settings(59, kAlpha, 0));
  const VarModel model = Fit(CopyOf(linked), 2);
  for (const SurrogateMeasureStatistics& measure : s.measures) {
    SCOPED_TRACE(NameOf(measure.measure).name);
    const std::vector<double> values = MeasureOf(measure.measure, model, 16);
    // 1 -> 2: target 1, source 0 (0-based).
    std::size_t peak = 1 * 4 + 0;
    if (measure.measure != ModelMeasure::kConditionalGranger)
      for (std::size_t t = 1; t < 16; ++t)
        if (values[(t * 4 + 1) * 4 + 0] > values[peak]) peak = (t * 4 + 1) * 4 + 0;
    EXPECT_GT(values[peak], measure.threshold[peak]);
    EXPECT_LE(measure.p[peak], 1.0 / 60);
  }
}

}  // namespace
}  // namespace arflow
