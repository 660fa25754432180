/*
 * Tests Fit, which fits a VAR model of a given order to a sample matrix, and Residuals, which
 * recomputes the model's prediction errors. The fit's written outputs are compared byte for byte
 * with those of the analysis run iCoh_Do1, and its coefficients with the model that simulated the
 * data. The option that leaves out the lagged covariance inverse is checked with both fit methods,
 * together with AsymptoticSignificance's refusal of such a model. The fit's refusals of too few
 * samples and of order 0 are checked by their messages.
 */
#include "analysis/model/fit.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "analysis/exact/analysis_run.h"
#include "analysis/exact/result_names.h"
#include "analysis/pipeline/result_writing.h"
#include "analysis/significance/significance.h"
#include "tests/scratch_folder.h"
#include "tests/var_simulation.h"

namespace arflow {
namespace {

using testing_files::ReadBytes;
using testing_files::ScratchFolder;

// Series 1 drives series 2 at lag 1 and series 2 feeds back into series 1 at lag 2, beside each
// series' own lag-1 term.
std::vector<DenseMatrix> CoupledPairModel() {
  std::vector<DenseMatrix> a(2, DenseMatrix(2, 2));
  a[0](0, 0) = 0.5;
  a[0](1, 0) = 0.4;
  a[0](1, 1) = 0.2;
  a[1](0, 1) = -0.3;
  return a;
}

TEST(Fit, WritesTheBytesOfTheAnalysisRun) {
  ScratchFolder folder;
  const Matrix samples = testing_var::Simulate(CoupledPairModel(), 300, 2);
  // iCoh_Do1 takes this copy by non-const reference and centres it in place; the comparison at the
  // end reads it back.
  Matrix run_samples = CopyOf(samples);
  // The run is given 16 and the writer 8, the same halving of a length as kLength / 2 in the
  // spectra tests.
  iCoh_Do1(folder.Path("run.txt"), run_samples, 2, 16);
  const VarModel model = Fit(CopyOf(samples), 2);
  WriteResults(folder.Path("fit.txt"), model, 8);
  // The model file and both tables must match.
  for (std::string_view suffix : {kModelFileSuffix, kICohTableSuffix, kGPDCTableSuffix}) {
    const std::string run = ReadBytes(ReplaceExtension(folder.Path("run.txt"), suffix));
    EXPECT_FALSE(run.empty());
    EXPECT_EQ(ReadBytes(ReplaceExtension(folder.Path("fit.txt"), suffix)), run) << suffix;
  }
  // The samples it keeps are those the run centred.
  ASSERT_EQ(model.fit.centred_samples->NR, 300);
  // Only series 2 is compared, at every time.
  for (int t = 1; t <= 300; ++t) ASSERT_EQ((*model.fit.centred_samples)[t][2], run_samples[t][2]);
}

TEST(Fit, RecoversTheModelThatMadeTheData) {
  const VarModel model = Fit(testing_var::Simulate(CoupledPairModel(), 20000, 4), 2);
  EXPECT_EQ(model.series, 2);
  EXPECT_EQ(model.order, 2);
  EXPECT_EQ(model.fit.samples, 20000);
  const auto truth = CoupledPairModel();
  // Standard errors near 1/sqrt(NT) = 0.007.
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) EXPECT_NEAR(model.coefficients[k](i, j), truth[k](i, j), 0.03);
  // The simulation's noise is expected to have unit variance and no correlation between the
  // series.
  EXPECT_NEAR(model.sigma(0, 0), 1.0, 0.05);
  EXPECT_NEAR(model.sigma(0, 1), 0.0, 0.05);
}

// Without the lagged covariance's inverse, either fit gives the same model to
// the bit, and the asymptotic significance, which needs it, refuses it.
TEST(Fit, LeavesTheInverseOutWhenAskedAndTheSignificanceRefusesThat) {
  const Matrix samples = testing_var::Simulate(CoupledPairModel(), 500, 5);
  for (const FitMethod method : {FitMethod::kExact, FitMethod::kFast}) {
    SCOPED_TRACE(method == FitMethod::kExact ? "exact" : "fast");
    FitOptions options{.method = method};
    const VarModel with = Fit(CopyOf(samples), 2, options);
    options.lag_covariance_inverse = false;
    const VarModel without = Fit(CopyOf(samples), 2, options);
    // Four rows: two series times two lags.
    EXPECT_EQ(with.fit.lag_covariance_inverse.rows, 4);
    EXPECT_EQ(without.fit.lag_covariance_inverse.rows, 0);
    // Vector equality compares every value exactly, so both models must agree to the bit.
    EXPECT_EQ(without.sigma.values, with.sigma.values);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(without.coefficients[k].values, with.coefficients[k].values);
    EXPECT_NO_THROW(AsymptoticSignificance(with, 8, 0.05));
    EXPECT_THROW(
        {
          try {
            AsymptoticSignificance(without, 8, 0.05);
          } catch (const std::invalid_argument& refusal) {
            EXPECT_STREQ(refusal.what(),
                         "the asymptotic significance needs the lagged covariance of the fit: fit the model to its "
                         "samples with it");
            throw;
          }
        },
        std::invalid_argument);
  }
}

TEST(Fit, RefusesWhatCannotBeFitted) {
  struct Case {
    int samples, order;
    const char* message;  // empty: fitted
  };
  // With 2 series at order 3, 11 samples is the fewest accepted: 10 is refused and 11 is fitted.
  const Case cases[] = {
      {8, 3, "too few samples: 2 series at AR order 3 need at least 11 samples, the data give 8"},
      {10, 3, "too few samples: 2 series at AR order 3 need at least 11 samples, the data give 10"},
      {11, 3, ""},
      {50, 0, "the AR order must be at least 1, not 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples);
    Matrix samples = testing_var::Simulate(CoupledPairModel(), c.samples, 9);
    // An empty message marks a case that must fit.
    if (*c.message == '\0') {
      EXPECT_NO_THROW(Fit(std::move(samples), c.order));
      continue;
    }
    try {
      Fit(std::move(samples), c.order);
      ADD_FAILURE() << "fitted";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(Residuals, AreTheSamplesLessTheirPrediction) {
  const VarModel model = Fit(testing_var::Simulate(CoupledPairModel(), 2500, 6), 2);
  const DenseMatrix e = Residuals(model);
  // 2500 samples less the order 2 gives 2498 rows; row r holds the 1-based time r + 3, the first
  // time with two earlier samples.
  ASSERT_EQ(e.rows, 2498);
  ASSERT_EQ(e.cols, 2);
  const Matrix& x = *model.fit.centred_samples;
  for (int t = 3; t <= 2500; t += 97) {
    for (int i = 0; i < 2; ++i) {
      double expected = x[t][i + 1];
      for (int k = 1; k <= 2; ++k)
        for (int j = 0; j < 2; ++j) expected -= model.coefficients[k - 1](i, j) * x[t - k][j + 1];
      EXPECT_NEAR(e(t - 3, i), expected, 1e-12) << t;
    }
  }
  // Sigma is their mean square over NT.
  double sum = 0;
  for (int r = 0; r < e.rows; ++r) sum += e(r, 0) * e(r, 0);
  EXPECT_NEAR(sum / 2500, model.sigma(0, 0), 1e-12);
}

}  // namespace
}  // namespace arflow
