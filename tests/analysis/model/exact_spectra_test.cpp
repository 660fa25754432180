/*
 * Tests SpectraOfModel, which turns a fitted VAR model into iCoh and GPDC values indexed by
 * frequency, target and source. One test writes the run's result tables with WriteResults and
 * checks that every field past frequency zero is the printed text of the matching model value.
 * Another rebuilds both measures from their definitions in long double at every frequency and
 * compares them to 1e-14. The rest check which frequency counts are accepted, that iCoh is NaN
 * where it is 0 / 0 at frequency zero, and that a zero noise variance raises a floating-point
 * fault.
 */
#include "analysis/model/exact_spectra.h"
#include "analysis/model/fit.h"
#include "analysis/pipeline/result_writing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/exact/analysis_run.h"
#include "analysis/exact/result_names.h"
#include "tests/scratch_folder.h"
#include "tests/var_simulation.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/value_text.h"

namespace arflow {
namespace {

using testing_files::ReadBytes;
using testing_files::ScratchFolder;

// Two lags for three series: A_1 carries series 1 into 2, and A_2 carries 2 into 3 and 3 into 1,
// beside the series' own terms.
std::vector<DenseMatrix> ThreeSeriesModel() {
  std::vector<DenseMatrix> a(2, DenseMatrix(3, 3));
  a[0](0, 0) = 0.6;
  a[0](1, 0) = 0.5;
  a[0](1, 1) = -0.3;
  a[1](2, 1) = 0.4;
  a[1](2, 2) = 0.2;
  a[1](0, 2) = -0.25;
  return a;
}

// The value fields of a table's data lines, line by line.
std::vector<std::vector<std::string>> TableFields(const std::string& path) {
  std::istringstream text(ReadBytes(path));
  std::vector<std::vector<std::string>> lines;
  std::string line;
  std::getline(text, line);  // the header of pair labels
  // Each data line becomes one vector of its whitespace-separated fields, in column order.
  while (std::getline(text, line)) {
    std::istringstream fields(line);
    std::vector<std::string>& values = lines.emplace_back();
    for (std::string field; fields >> field;) values.push_back(field);
  }
  return lines;
}

// Strips the leading spaces of ValueText's padded output so it compares with a field that >> has
// already stripped; text made only of spaces would make substr throw std::out_of_range.
std::string Trimmed(const std::string& text) { return text.substr(text.find_first_not_of(' ')); }

TEST(SpectraOfModel, AreTheRunsTablesBeforeTheirRounding) {
  ScratchFolder folder;
  const VarModel model = Fit(testing_var::Simulate(ThreeSeriesModel(), 400, 7), 2);
  constexpr int32_t kLength = 32;
  // The writer and SpectraOfModel both get 16 frequencies, so line f of each table lines up with
  // frequency index f of the spectra.
  WriteResults(folder.Path("s.txt"), model, kLength / 2);
  const ModelSpectra spectra = SpectraOfModel(model, kLength / 2);
  ASSERT_EQ(spectra.series, 3);
  ASSERT_EQ(spectra.frequencies, kLength / 2);

  // Pairs each table's suffix with the ModelSpectra vector it is checked against.
  for (auto [suffix, values] : {std::pair{kICohTableSuffix, &spectra.icoh}, {kGPDCTableSuffix, &spectra.gpdc}}) {
    const auto lines = TableFields(ReplaceExtension(folder.Path("s.txt"), suffix));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLength / 2)) << suffix;
    // The tables hold 0 at frequency zero, the model's value stands there.
    for (const std::string& field : lines[0]) EXPECT_EQ(field, "0.0000000E+000") << suffix;
    for (int32_t f = 1; f < kLength / 2; ++f) {
      // Nine columns, one for each ordered pair of the three series, diagonal included. For
      // example, label [2>3] has a = 1 and b = 2, so it sits in column 5 and is compared with
      // Index(f, 2, 1), target first.
      ASSERT_EQ(lines[f].size(), 9u);
      // The column of label [a>b] holds the influence of a on b.
      for (int32_t a = 0; a < 3; ++a)
        for (int32_t b = 0; b < 3; ++b)
          EXPECT_EQ(Trimmed(ValueText((*values)[spectra.Index(f, b, a)])), lines[f][a * 3 + b])
              << suffix << " frequency " << f << " [" << a + 1 << ">" << b + 1 << "]";
    }
  }
}

// The measures from their definitions: Abar(f) = I - sum_k A_k e^(-i 2 pi f k)
// summed directly, without the FFT, at every frequency, zero included.
TEST(SpectraOfModel, FollowTheDefinitionsOfTheMeasures) {
  const VarModel model = Fit(testing_var::Simulate(ThreeSeriesModel(), 2000, 3), 2);
  constexpr int32_t kLength = 16;
  const ModelSpectra spectra = SpectraOfModel(model, kLength / 2);
  const int nv = 3;
  for (int32_t f = 0; f < kLength / 2; ++f) {
    // The reference is held in long double so its own rounding stays well below the 1e-14
    // tolerance; it is row-major, nv by nv.
    std::vector<std::complex<long double>> abar(nv * nv);
    for (int i = 0; i < nv; ++i) {
      for (int j = 0; j < nv; ++j) {
        std::complex<long double> value = i == j ? 1.0L : 0.0L;
        for (int k = 1; k <= model.order; ++k) {
          // With kLength 16, f = 4 and k = 1 give w = -π/2, a quarter turn.
          const long double w = -2 * std::numbers::pi_v<long double> * f * k / kLength;
          value -= static_cast<long double>(model.coefficients[k - 1](i, j)) * std::polar(1.0L, w);
        }
        abar[i * nv + j] = value;
      }
    }
    // |Abar_ij|² weighted by the inverse noise variance of the target series i.
    auto weighted = [&](int i, int j) { return std::norm(abar[i * nv + j]) / model.sigma(i, i); };
    for (int j = 0; j < nv; ++j) {
      long double outflow = 0;
      // The column sum runs over every target, the source itself included, so each GPDC of a
      // column is a share of the same total.
      for (int k = 0; k < nv; ++k) outflow += weighted(k, j);
      for (int i = 0; i < nv; ++i) {
        const bool measured = i != j;
        // Pairs with i == j are compared with 0, the value the spectra store on the diagonal.
        const double icoh = measured ? static_cast<double>(weighted(i, j) / (weighted(j, j) + weighted(i, j))) : 0;
        const double gpdc = measured ? static_cast<double>(weighted(i, j) / outflow) : 0;
        EXPECT_NEAR(spectra.icoh[spectra.Index(f, i, j)], icoh, 1e-14) << f << " " << i << " " << j;
        EXPECT_NEAR(spectra.gpdc[spectra.Index(f, i, j)], gpdc, 1e-14) << f << " " << i << " " << j;
      }
    }
  }
}

TEST(SpectraOfModel, RefuseFrequenciesTheStoresCannotTake) {
  // Fitted at order 3, for which the message names 2 as the lowest accepted count.
  const VarModel model = Fit(testing_var::Simulate(ThreeSeriesModel(), 300, 5), 3);
  for (int32_t n_freqs : {-4, 0, 1, 3, 6, 8192}) {
    try {
      SpectraOfModel(model, n_freqs);
      ADD_FAILURE() << n_freqs << " was taken";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()),
                "the number of frequencies must be a power of two from half the AR order + 1 (2) to 4096, not " +
                    std::to_string(n_freqs));
    }
  }
  // Both ends of the range are accepted.
  EXPECT_EQ(SpectraOfModel(model, 2).frequencies, 2);
  EXPECT_EQ(SpectraOfModel(model, 4096).frequencies, 4096);
}

TEST(SpectraOfModel, AtFrequencyZeroAnUndefinedMeasureIsNaN) {
  // A random walk of series 1 alone: A_1 = diag(1, 0.5) makes Abar_11(0) = 0,
  // and with no coupling Abar_21(0) = 0 too, so iCoh 1 -> 2 is 0 / 0 there.
  VarModel model;
  model.series = 2;
  model.order = 1;
  model.sigma = DenseMatrix(2, 2);
  model.sigma(0, 0) = model.sigma(1, 1) = 1;
  model.coefficients.assign(1, DenseMatrix(2, 2));
  model.coefficients[0](0, 0) = 1;
  model.coefficients[0](1, 1) = 0.5;
  // At frequency zero Abar = I - A_1 = diag(0, 0.5).
  const ModelSpectra spectra = SpectraOfModel(model, 4);
  EXPECT_TRUE(std::isnan(spectra.icoh[spectra.Index(0, 1, 0)]));
  EXPECT_EQ(spectra.gpdc[spectra.Index(0, 1, 0)], 0);
  // Influence of 2 on 1: weighted(0, 1) = 0 against weighted(1, 1) = 0.25, so 0 / 0.25 = 0.
  EXPECT_EQ(spectra.icoh[spectra.Index(0, 0, 1)], 0);
  EXPECT_EQ(spectra.icoh[spectra.Index(1, 1, 0)], 0);  // uncoupled, and defined away from zero
}

TEST(SpectraOfModel, AZeroNoiseVarianceIsAFault) {
  VarModel model = Fit(testing_var::Simulate(ThreeSeriesModel(), 300, 6), 1);
  // The measures divide by the noise variances; the expected fault with the text "Division by
  // zero" shows that a zero variance is trapped instead of yielding an infinity.
  model.sigma(1, 1) = 0;
  try {
    SpectraOfModel(model, 4);
    ADD_FAILURE() << "no fault";
  } catch (const FloatingPointFault& fault) {
    EXPECT_EQ(std::string(fault.what()), "Division by zero");
  }
}

}  // namespace
}  // namespace arflow
