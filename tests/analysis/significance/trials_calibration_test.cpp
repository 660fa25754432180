// The asymptotic thresholds of a model pooled over trials, against
// simulation: short trials of the five-series process, N the pooled lagged
// observations; on the links the process doesn't have, the share of points
// above the threshold is alpha.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/model/fit.h"
#include "analysis/significance/significance.h"
#include "tests/var_simulation.h"

namespace arflow {
namespace {

using testing_var::FiveSeriesModel;
using testing_var::SimulateTrials;

bool Linked(const std::vector<DenseMatrix>& truth, int i, int j) {
  for (const DenseMatrix& a : truth)
    if (a(i, j) != 0) return true;
  return false;
}

TEST(TrialsCalibration, NullShareOnAbsentLinksIsAlpha) {
  const std::vector<DenseMatrix> truth = FiveSeriesModel();
  // 30 trials of 128 samples, as short as event-related trials are; 100
  // files keep the share at alpha 0.01 within a quarter of it (3 s), 200
  // hold it to a few percent.
  const std::vector<int64_t> lengths(30, 128);
  const char* asked = std::getenv("ARFLOW_CALIBRATION_FILES");
  const int files = asked != nullptr ? std::atoi(asked) : 100;
  constexpr int kFreqs = 32;
  for (double alpha : {0.05, 0.01}) {
    double points = 0, icoh_above = 0, gpdc_above = 0;
    for (int file = 0; file < files; ++file) {
      Trials trials;
      trials.lengths = lengths;
      const VarModel model = Fit(SimulateTrials(truth, lengths, 90000 + 100 * file), 3, {.method = FitMethod::kExact, .trials = trials});
      ASSERT_EQ(model.fit.observations, 30 * 125);
      const Significance s = AsymptoticSignificance(model, kFreqs, alpha);
      ASSERT_EQ(s.observations, 30 * 125);
      for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
          if (i == j || Linked(truth, i, j)) continue;
          for (int t = 1; t < kFreqs; ++t) {
            const std::size_t at = s.Index(t, i, j);
            ++points;
            icoh_above += s.icoh.value[at] > s.icoh.threshold[at];
            gpdc_above += s.gpdc.value[at] > s.gpdc.threshold[at];
          }
        }
      }
    }
    const double icoh_share = icoh_above / points, gpdc_share = gpdc_above / points;
    std::printf("alpha %g, %d files of 30 trials: null share iCoh %.4f gPDC %.4f\n", alpha, files, icoh_share,
                gpdc_share);
    EXPECT_GE(icoh_share, 0.6 * alpha);
    EXPECT_LE(icoh_share, 1.5 * alpha);
    EXPECT_GE(gpdc_share, 0.6 * alpha);
    EXPECT_LE(gpdc_share, 1.5 * alpha);
  }
}

}  // namespace
}  // namespace arflow
