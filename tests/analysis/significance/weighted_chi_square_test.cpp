#include "analysis/significance/weighted_chi_square.h"

#include <gtest/gtest.h>

#include <boost/math/quadrature/tanh_sinh.hpp>
#include <cmath>
#include <numbers>

namespace arflow {
namespace {

// P(l1 X1 + l2 X2 > x) by conditioning on X1 = s, whose density
// s^(-1/2) e^(-s/2) / sqrt(2 pi) is integrated by tanh-sinh quadrature,
// which takes its singularity at 0 in its stride:
//   P(X1 > x) + Int_0^(x/l1) f(s) P(X2 > (x - l1 s) / l2) ds.
double ByConditioning(double l1, double l2, double x) {
  auto integrand = [=](double s) {
    return std::exp(-s / 2) / std::sqrt(2 * std::numbers::pi * s) * std::erfc(std::sqrt((x - l1 * s) / (2 * l2)));
  };
  boost::math::quadrature::tanh_sinh<double> integrator;
  return std::erfc(std::sqrt(x / (2 * l1))) + integrator.integrate(integrand, 0.0, x / l1);
}

TEST(WeightedChiSquareSurvival, AgreesWithTheConvolutionOfItsTerms) {
  struct Case {
    double l1, l2, x;
  };
  for (const Case c : {Case{1, 0.5, 0.7}, Case{1, 0.5, 4}, Case{2, 0.1, 3}, Case{1, 0.9, 9}, Case{0.3, 0.02, 0.5},
                       Case{1, 1e-3, 2}, Case{5, 4, 20}, Case{1, 0.3, 60}}) {
    SCOPED_TRACE(testing::Message() << c.l1 << " " << c.l2 << " " << c.x);
    const double reference = ByConditioning(c.l1, c.l2, c.x);
    EXPECT_NEAR(WeightedChiSquareSurvival(c.l1, c.l2, c.x) / reference, 1, 1e-10) << reference;
    EXPECT_EQ(WeightedChiSquareSurvival(c.l2, c.l1, c.x), WeightedChiSquareSurvival(c.l1, c.l2, c.x));
  }
}

TEST(WeightedChiSquareSurvival, KnowsItsClosedForms) {
  for (double x : {0.01, 0.5, 3.0, 40.0, 300.0}) {
    SCOPED_TRACE(x);
    // One chi-square of one degree, and one of two degrees (the exponential).
    EXPECT_NEAR(WeightedChiSquareSurvival(2, 0, x) / std::erfc(std::sqrt(x / 4)), 1, 1e-12);
    EXPECT_NEAR(WeightedChiSquareSurvival(3, 3, x) / std::exp(-x / 6), 1, 1e-12);
  }
  EXPECT_EQ(WeightedChiSquareSurvival(1, 0.5, 0), 1);
  EXPECT_EQ(WeightedChiSquareSurvival(1, 0.5, -1), 1);
}

TEST(WeightedChiSquareQuantiles, InvertTheSurvival) {
  for (double alpha : {0.5, 0.05, 0.01, 1e-4}) {
    const WeightedChiSquareQuantiles table(alpha);
    for (double r : {0.0, 1e-3, 0.05, 0.3, 0.5, 0.77, 0.99, 1.0}) {
      SCOPED_TRACE(testing::Message() << "alpha " << alpha << " r " << r);
      const double direct = WeightedChiSquareQuantile(2, 2 * r, alpha);
      EXPECT_NEAR(WeightedChiSquareSurvival(2, 2 * r, direct), alpha, 1e-12 + 1e-9 * alpha);
      EXPECT_NEAR(table.Quantile(2, 2 * r) / direct, 1, 1e-10);
    }
  }
  // One degree of freedom at 5%: 3.8415; two: -2 ln 0.05 = 5.9915.
  EXPECT_NEAR(WeightedChiSquareQuantile(1, 0, 0.05), 3.841458820694124, 1e-9);
  EXPECT_NEAR(WeightedChiSquareQuantile(1, 1, 0.05), -2 * std::log(0.05), 1e-9);
}

// The one scaled chi-square of the peers matches mean and variance: it is
// exact for equal weights and for one weight, and wrong in the tail between.
TEST(ScaledChiSquare, DiffersFromTheExactTailBetweenItsExactCases) {
  for (double r : {0.0, 1.0}) {
    EXPECT_NEAR(ScaledChiSquareQuantile(1, r, 0.01) / WeightedChiSquareQuantile(1, r, 0.01), 1, 1e-9) << r;
  }
  const double exact = WeightedChiSquareQuantile(1, 0.1, 0.001);
  const double scaled = ScaledChiSquareQuantile(1, 0.1, 0.001);
  EXPECT_GT(std::abs(scaled / exact - 1), 0.01) << exact << " " << scaled;
  // Its p-value at the exact 0.1% quantile is off by more than a tenth.
  EXPECT_GT(std::abs(ScaledChiSquareSurvival(1, 0.1, exact) / 0.001 - 1), 0.1);
}

}  // namespace
}  // namespace arflow
