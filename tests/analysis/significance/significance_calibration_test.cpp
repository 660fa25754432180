// The asymptotic statistics against simulation: on links that the model
// that made the data doesn't have, the share of points above the threshold
// is alpha; on links that it has, the 95% intervals hold the true value 95%
// of the time, and the peak of each link is found significant.
//
// ARFLOW_CALIBRATION_FILES sets the files per case (default 40; the long run,
// tools/calibrate-significance.sh, uses 200).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "analysis/model/fit.h"
#include "analysis/significance/significance.h"
#include "tests/var_simulation.h"

namespace arflow {
namespace {

using testing_var::Simulate;

// Files per case come from ARFLOW_CALIBRATION_FILES, or 40 when it is unset; a value atoi can't
// read gives 0.
int FilesPerCase() {
  const char* files = std::getenv("ARFLOW_CALIBRATION_FILES");
  return files != nullptr ? std::atoi(files) : 40;
}

// Five series, each an AR(2) of its own, nothing coupled.
std::vector<DenseMatrix> UncoupledModel() {
  // Three lags give the truth the order 3 that Fit uses, with the third lag left at zero. Lag 1
  // runs 0.5, 0.4, 0.3, 0.2, 0.1 down the diagonal, and lag 2 is -0.3 throughout.
  std::vector<DenseMatrix> a(3, DenseMatrix(5, 5));
  for (int i = 0; i < 5; ++i) {
    a[0](i, i) = 0.5 - 0.1 * i;
    a[1](i, i) = -0.3;
  }
  return a;
}

// The measures of the true model (their values don't depend on the lagged
// covariance, which is set to the identity).
Significance TrueMeasures(const std::vector<DenseMatrix>& truth, int n_freqs) {
  // Only the values of the returned measures are used, as the true values that the intervals must
  // cover.
  VarModel model;
  model.series = truth.front().rows;
  model.order = static_cast<int32_t>(truth.size());
  model.fit.samples = 1 << 30;
  model.sigma = DenseMatrix(model.series, model.series);
  for (int i = 0; i < model.series; ++i) model.sigma(i, i) = 1;
  model.coefficients = truth;
  const int lagged = model.series * model.order;
  model.fit.lag_covariance_inverse = DenseMatrix(lagged, lagged);
  for (int r = 0; r < lagged; ++r) model.fit.lag_covariance_inverse(r, r) = 1;
  return AsymptoticSignificance(model, n_freqs, 0.05, true);
}

// True when series j enters the equation of series i at any lag. The off-diagonal pairs with no
// such term are the null links.
bool Linked(const std::vector<DenseMatrix>& truth, int i, int j) {
  for (const DenseMatrix& a : truth)
    if (a(i, j) != 0) return true;
  return false;
}

struct Case {
  const char* model;
  int samples;
  double alpha;
};

class Calibration : public testing::TestWithParam<Case> {};

TEST_P(Calibration, NullSharesIntervalsAndPeaks) {
  const Case c = GetParam();
  const auto truth = std::string(c.model) == "uncoupled" ? UncoupledModel() : testing_var::FiveSeriesModel();
  constexpr int kFreqs = 64;
  const Significance true_measures = TrueMeasures(truth, kFreqs);
  const int files = FilesPerCase();
  double null_points = 0, icoh_above = 0, gpdc_above = 0, pdc_above = 0;
  double linked_points = 0, icoh_covered = 0, gpdc_covered = 0, pdc_covered = 0;
  int links = 0, peaks_found = 0;
  for (int file = 0; file < files; ++file) {
    // Seeds 7000 + file give each file its own reproducible simulation, fitted at order 3.
    const Significance s =
        AsymptoticSignificance(Fit(Simulate(truth, c.samples, 7000 + file), 3), kFreqs, c.alpha, true);
    for (int i = 0; i < 5; ++i) {
      for (int j = 0; j < 5; ++j) {
        if (i == j) continue;
        const bool linked = Linked(truth, i, j);
        int peak = 1;
        for (int t = 1; t < s.frequencies; ++t) {
          const std::size_t at = s.Index(t, i, j);
          if (s.gpdc.value[at] > s.gpdc.value[s.Index(peak, i, j)]) peak = t;
          if (!linked) {
            ++null_points;
            // Each comparison adds 1 when true and 0 when false.
            icoh_above += s.icoh.value[at] > s.icoh.threshold[at];
            gpdc_above += s.gpdc.value[at] > s.gpdc.threshold[at];
            pdc_above += s.pdc.value[at] > s.pdc.threshold[at];
          } else {
            ++linked_points;
            // Coverage checks the true model's value at the same index against this file's
            // interval.
            const double icoh = true_measures.icoh.value[at], gpdc = true_measures.gpdc.value[at];
            icoh_covered += s.icoh.low[at] <= icoh && icoh <= s.icoh.high[at];
            gpdc_covered += s.gpdc.low[at] <= gpdc && gpdc <= s.gpdc.high[at];
            const double pdc = true_measures.pdc.value[at];
            pdc_covered += s.pdc.low[at] <= pdc && pdc <= s.pdc.high[at];
          }
        }
        if (linked) {
          ++links;
          const std::size_t at = s.Index(peak, i, j);
          // A peak counts only when all three measures exceed their thresholds there.
          peaks_found += s.gpdc.value[at] > s.gpdc.threshold[at] && s.icoh.value[at] > s.icoh.threshold[at] &&
                         s.pdc.value[at] > s.pdc.threshold[at];
        }
      }
    }
  }
  const double icoh_share = icoh_above / null_points, gpdc_share = gpdc_above / null_points;
  const double pdc_share = pdc_above / null_points;
  std::printf("%s, NT %d, alpha %g, %d files: null share iCoh %.4f gPDC %.4f PDC %.4f", c.model, c.samples, c.alpha,
              files, icoh_share, gpdc_share, pdc_share);
  // Each null share must lie between 0.8 and 1.25 times alpha; for alpha 0.01, that is between
  // 0.008 and 0.0125.
  EXPECT_GE(icoh_share, 0.8 * c.alpha);
  EXPECT_LE(icoh_share, 1.25 * c.alpha);
  EXPECT_GE(gpdc_share, 0.8 * c.alpha);
  EXPECT_LE(gpdc_share, 1.25 * c.alpha);
  EXPECT_GE(pdc_share, 0.8 * c.alpha);
  EXPECT_LE(pdc_share, 1.25 * c.alpha);
  // The uncoupled model has no links, so peaks and coverage are checked only for the five-series
  // model.
  if (links > 0) {
    std::printf(", peaks significant %.3f", static_cast<double>(peaks_found) / links);
    EXPECT_GE(peaks_found, 0.95 * links);
    // Coverage is held to 95% only in the cases run at alpha 0.05.
    if (c.alpha == 0.05) {
      std::printf(", 95%% intervals cover iCoh %.3f gPDC %.3f PDC %.3f", icoh_covered / linked_points,
                  gpdc_covered / linked_points, pdc_covered / linked_points);
      EXPECT_NEAR(icoh_covered / linked_points, 0.95, 0.02);
      EXPECT_NEAR(gpdc_covered / linked_points, 0.95, 0.02);
      EXPECT_NEAR(pdc_covered / linked_points, 0.95, 0.02);
    }
  }
  std::printf("\n");
}

INSTANTIATE_TEST_SUITE_P(Simulated, Calibration,
                         testing::Values(Case{"uncoupled", 2000, 0.05}, Case{"uncoupled", 2000, 0.01},
                                         Case{"uncoupled", 20000, 0.05}, Case{"uncoupled", 20000, 0.01},
                                         Case{"five-series", 2000, 0.05}, Case{"five-series", 2000, 0.01},
                                         Case{"five-series", 20000, 0.05}, Case{"five-series", 20000, 0.01}),
                         [](const testing::TestParamInfo<Case>& param_info) {
                           const Case& c = param_info.param;
                           // For example, five-series with 2000 samples and alpha 0.01 becomes
                           // fiveseriesNT2000Alpha1 once the dash is erased, since gtest names may
                           // hold only letters, digits and underscores.
                           std::string name = std::string(c.model) + "NT" + std::to_string(c.samples) + "Alpha" +
                                              std::to_string(static_cast<int>(c.alpha * 100));
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace arflow
