#include "analysis/model/spectral_granger.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "analysis/model/fit.h"
#include "tests/var_simulation.h"

namespace arflow {
namespace {

// Series 1 drives series 2 and nothing drives series 1: the causality of 1
// on 2 (element [1][0]) is large at every frequency, that of 2 on 1 small.
TEST(SpectralGrangerCausality, TheSourceIsTheColumnAndTheTargetTheRow) {
  std::vector<DenseMatrix> a(1, DenseMatrix(3, 3));
  a[0](0, 0) = 0.5;
  a[0](1, 0) = 0.8;
  a[0](2, 2) = -0.4;
  const VarModel model = Fit(testing_var::Simulate(a, 4000, 3), 1);
  const std::vector<double> f = SpectralGrangerCausality(model, 8);
  for (int32_t t = 0; t < 8; ++t) {
    SCOPED_TRACE(t);
    const auto at = [&](int32_t i, int32_t j) { return f[(static_cast<std::size_t>(t) * 3 + i) * 3 + j]; };
    EXPECT_GT(at(1, 0), 0.1);
    EXPECT_LT(at(0, 1), 0.01);
    EXPECT_LT(at(2, 0), 0.01);
    EXPECT_EQ(at(1, 1), 0.0);
  }
}

TEST(SpectralGrangerCausality, RefusesAModelWithoutItsSamples) {
  VarModel model;
  model.series = 2;
  model.order = 1;
  model.sigma = DenseMatrix(2, 2);
  model.coefficients = {DenseMatrix(2, 2)};
  EXPECT_THROW(SpectralGrangerCausality(model, 8), std::invalid_argument);
}

}  // namespace
}  // namespace arflow
