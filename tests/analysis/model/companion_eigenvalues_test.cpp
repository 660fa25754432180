#include "analysis/model/companion_eigenvalues.h"

#include <gtest/gtest.h>
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "analysis/model/fit.h"
#include "analysis/model/model_checks.h"
#include "toolkit/containers.h"

namespace arflow {
namespace {

using Complex = std::complex<double>;

VarModel ModelOf(std::vector<DenseMatrix> coefficients) {
  VarModel model;
  model.series = coefficients.front().rows;
  model.order = static_cast<int32_t>(coefficients.size());
  model.coefficients = std::move(coefficients);
  model.sigma = DenseMatrix(model.series, model.series);
  return model;
}

// Every eigenvalue of the formed companion matrix by LAPACK's dgeev, by
// modulus, largest first: the reference.
std::vector<Complex> ReferenceEigenvalues(const VarModel& model) {
  const int n = model.series * model.order;
  std::vector<double> companion(static_cast<std::size_t>(n) * n, 0.0);  // column major
  for (int k = 0; k < model.order; ++k)
    for (int i = 0; i < model.series; ++i)
      for (int j = 0; j < model.series; ++j)
        companion[static_cast<std::size_t>(k * model.series + j) * n + i] = model.coefficients[k](i, j);
  for (int i = model.series; i < n; ++i) companion[static_cast<std::size_t>(i - model.series) * n + i] = 1;
  std::vector<double> re(n), im(n);
  double none = 0;
  EXPECT_EQ(LAPACKE_dgeev(LAPACK_COL_MAJOR, 'N', 'N', n, companion.data(), n, re.data(), im.data(), &none, 1, &none, 1),
            0);
  std::vector<Complex> values;
  for (int i = 0; i < n; ++i) values.emplace_back(re[i], im[i]);
  std::sort(values.begin(), values.end(), [](Complex a, Complex b) { return std::abs(a) > std::abs(b); });
  return values;
}

// Dense coefficients of standard normal entries, A_k scaled by
// scale / (sqrt(NV) k): the spectrum spreads over a disc.
VarModel RandomModel(int32_t series, int32_t order, double scale, unsigned seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> normal;
  std::vector<DenseMatrix> a(order, DenseMatrix(series, series));
  for (int32_t k = 0; k < order; ++k)
    for (double& value : a[k].values) value = normal(random) * scale / (std::sqrt(series) * (k + 1));
  return ModelOf(std::move(a));
}

// Series held apart, series i an AR(2) with the roots r_i e^(+-i theta_i),
// the moduli r_i all different; series 0 has the real roots 1.05 and 0.3.
VarModel SeparateOscillators(int32_t series) {
  std::vector<DenseMatrix> a(2, DenseMatrix(series, series));
  a[0](0, 0) = 1.05 + 0.3;
  a[1](0, 0) = -1.05 * 0.3;
  for (int32_t i = 1; i < series; ++i) {
    const double r = 0.99 - 0.0031 * i;
    const double theta = 0.37 * i;
    a[0](i, i) = 2 * r * std::cos(theta);
    a[1](i, i) = -r * r;
  }
  return ModelOf(std::move(a));
}

// A model fitted to white noise: its roots crowd near one circle, the
// hardest case for the iteration.
VarModel FittedToWhiteNoise(int32_t series, int32_t order, unsigned seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> normal;
  Matrix samples;
  Create1(4000, series, samples);
  for (int t = 1; t <= 4000; ++t)
    for (int i = 1; i <= series; ++i) samples[t][i] = normal(random);
  FitOptions options;
  options.method = FitMethod::kFast;
  return Fit(std::move(samples), order, options);
}

struct ModelCase {
  std::string name;
  std::function<VarModel()> make;
};

// Some 300 square, so that the iteration restarts many times for the 16
// asked for, and the table stays quick under the sanitizers; the record's
// 64 of a larger model are checked below.
const ModelCase kModels[] = {
    {"Random20x15Stable", [] { return RandomModel(20, 15, 0.6, 1); }},
    {"Random35x8Unstable", [] { return RandomModel(35, 8, 1.4, 2); }},
    // Moduli far from 1 either way, whose 16th powers leave the double's
    // range or fall under the iteration's test without a scale.
    {"Random20x15Small", [] { return RandomModel(20, 15, 1e-3, 7); }},
    {"Random12x30Explosive", [] { return RandomModel(12, 30, 1e4, 8); }},
    {"Random5x64", [] { return RandomModel(5, 64, 0.9, 3); }},
    {"SeparateOscillators150x2", [] { return SeparateOscillators(150); }},
    {"FittedToWhiteNoise16x16", [] { return FittedToWhiteNoise(16, 16, 4); }},
};

TEST(LargestCompanionEigenvalues, MatchDgeevOnATableOfModels) {
  constexpr int32_t kCount = 16;
  for (const ModelCase& c : kModels) {
    SCOPED_TRACE(c.name);
    const VarModel model = c.make();
    const std::vector<Complex> reference = ReferenceEigenvalues(model);
    const std::optional<std::vector<Complex>> largest = LargestCompanionEigenvalues(model, kCount);
    ASSERT_TRUE(largest.has_value());
    ASSERT_EQ(largest->size(), static_cast<std::size_t>(kCount));
    EXPECT_NEAR(std::abs(largest->front()), std::abs(reference.front()), 1e-10 * std::abs(reference.front()));
    // Each value is one of the reference's first, a different one each; the
    // moduli in order are the reference's, so that none is missed.
    // Within 1e-8 of the largest modulus (or absolute, where that is less
    // than 1).
    const double tolerance = 1e-8 * std::max(1.0, std::abs(reference.front()));
    std::vector<bool> used(reference.size(), false);
    for (int32_t i = 0; i < kCount; ++i) {
      const Complex z = (*largest)[i];
      EXPECT_NEAR(std::abs(z), std::abs(reference[i]), tolerance) << "at " << i;
      std::size_t nearest = 0;
      double distance = INFINITY;
      for (std::size_t r = 0; r < reference.size(); ++r) {
        if (!used[r] && std::abs(reference[r] - z) < distance) {
          distance = std::abs(reference[r] - z);
          nearest = r;
        }
      }
      used[nearest] = true;
      EXPECT_LE(distance, tolerance) << "at " << i << ": " << z;
      if (i > 0) {
        EXPECT_GE(std::abs((*largest)[i - 1]), std::abs(z)) << "at " << i;
      }
    }
  }
}

TEST(LargestCompanionEigenvalues, TheOscillatorsRootsByTheirFormula) {
  const std::vector<Complex> largest = *LargestCompanionEigenvalues(SeparateOscillators(150), 5);
  const std::vector<Complex> expected = {
      1.05, std::polar(0.99 - 0.0031, 0.37), std::polar(0.99 - 0.0031, -0.37), std::polar(0.99 - 0.0062, 0.74),
      std::polar(0.99 - 0.0062, -0.74)};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(largest[i].real(), expected[i].real(), 1e-12) << "at " << i;
    EXPECT_NEAR(largest[i].imag(), expected[i].imag(), 1e-12) << "at " << i;
  }
}

TEST(LargestCompanionModulus, IsTheReferenceOnTheTableAndASmallModel) {
  std::vector<ModelCase> models(std::begin(kModels), std::end(kModels));
  models.push_back({"Random3x4", [] { return RandomModel(3, 4, 0.8, 9); }});  // by dgeev
  models.push_back({"FittedToWhiteNoise16x8", [] { return FittedToWhiteNoise(16, 8, 10); }});
  for (const ModelCase& c : models) {
    SCOPED_TRACE(c.name);
    const VarModel model = c.make();
    const double reference = std::abs(ReferenceEigenvalues(model).front());
    EXPECT_NEAR(LargestCompanionModulus(model), reference, 1e-12 * reference);
  }
}

// Series 0 made an AR(1) of its own, x_0(t) = 0.7 x_0(t-1) + noise: the
// companion matrix's first row holds its diagonal alone, and the root 0.7
// stands apart from the rest.
VarModel WithASeriesOnItsOwn(VarModel model) {
  for (DenseMatrix& A : model.coefficients)
    for (int32_t j = 0; j < model.series; ++j) A(0, j) = 0;
  model.coefficients.front()(0, 0) = 0.7;
  return model;
}

TEST(AllCompanionEigenvalues, AreTheReferenceInOrder) {
  const ModelCase cases[] = {
      {"Random12x5", [] { return RandomModel(12, 5, 0.8, 5); }},
      // 256 square, whose columns would lie a power of two apart unpadded.
      {"Random64x4", [] { return RandomModel(64, 4, 0.9, 11); }},
      {"Random16x6WithASeriesOnItsOwn", [] { return WithASeriesOnItsOwn(RandomModel(16, 6, 0.9, 12)); }},
      {"SeparateOscillators100x2", [] { return SeparateOscillators(100); }},
      // Above the double shift's sizes: dgeev's multishift QR.
      {"Random20x20", [] { return RandomModel(20, 20, 0.9, 13); }},
  };
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.name);
    const VarModel model = c.make();
    const std::vector<Complex> all = AllCompanionEigenvalues(model);
    const std::vector<Complex> reference = ReferenceEigenvalues(model);
    ASSERT_EQ(all.size(), reference.size());
    // Each value one of the reference's, a different one each, the moduli in
    // the reference's order.
    std::vector<bool> used(reference.size(), false);
    for (std::size_t i = 0; i < all.size(); ++i) {
      EXPECT_NEAR(std::abs(all[i]), std::abs(reference[i]), 1e-12) << "at " << i;
      std::size_t nearest = 0;
      for (std::size_t r = 0; r < reference.size(); ++r) {
        if (!used[r] && (used[nearest] || std::abs(reference[r] - all[i]) < std::abs(reference[nearest] - all[i]))) {
          nearest = r;
        }
      }
      used[nearest] = true;
      EXPECT_NEAR(std::abs(reference[nearest] - all[i]), 0, 1e-11) << "at " << i << ": " << all[i];
    }
    // A conjugate pair: the positive imaginary part first.
    for (std::size_t i = 1; i < all.size(); ++i) {
      if (all[i] == std::conj(all[i - 1]) && all[i].imag() != 0) {
        EXPECT_GT(all[i - 1].imag(), 0) << "at " << i;
      }
    }
  }
}

TEST(AllCompanionEigenvalues, OfOneSeriesAreTheRootsOfItsPolynomial) {
  // x(t) = 0.5 x(t-1) alone, then z^2 - 1.3 z + 0.4 = (z - 0.8)(z - 0.5).
  DenseMatrix a1(1, 1), b1(1, 1), b2(1, 1);
  a1(0, 0) = 0.5;
  b1(0, 0) = 1.3;
  b2(0, 0) = -0.4;
  const std::vector<Complex> one = AllCompanionEigenvalues(ModelOf({a1}));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], Complex(0.5, 0));
  const std::vector<Complex> two = AllCompanionEigenvalues(ModelOf({b1, b2}));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_NEAR(two[0].real(), 0.8, 1e-15);
  EXPECT_NEAR(two[1].real(), 0.5, 1e-15);
  EXPECT_EQ(two[0].imag(), 0);
  EXPECT_EQ(two[1].imag(), 0);
}

TEST(CheckStability, ListsEveryEigenvalueUpTo512AndThe64LargestAbove) {
  struct Case {
    int32_t series, order;
    EigenvalueList list;
    std::size_t listed;
  };
  const Case cases[] = {
      {64, 8, EigenvalueList::kLargest, 512},
      {19, 27, EigenvalueList::kLargest, 64},  // 513
      {19, 27, EigenvalueList::kAll, 513},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.series) + " series at order " + std::to_string(c.order));
    const VarModel model = RandomModel(c.series, c.order, 0.9, 6);
    const Stability stability = CheckStability(model, c.list);
    ASSERT_EQ(stability.eigenvalues.size(), c.listed);
    const std::vector<Complex> reference = ReferenceEigenvalues(model);
    const double largest = std::abs(reference.front());
    EXPECT_NEAR(stability.largest_modulus, largest, 1e-10 * largest);
    for (std::size_t i = 0; i < c.listed; ++i) EXPECT_NEAR(std::abs(stability.eigenvalues[i]), std::abs(reference[i]), 1e-8);
    EXPECT_EQ(stability.largest_modulus, std::abs(stability.eigenvalues.front()));
    EXPECT_EQ(stability.stable, largest < 1);
  }
}

TEST(CheckStability, AModelOfZerosHasOnlyZeroRoots) {
  // C is a shift, nilpotent: the iteration has nothing to grow on.
  const Stability stability = CheckStability(ModelOf(std::vector<DenseMatrix>(30, DenseMatrix(20, 20))));
  EXPECT_EQ(stability.largest_modulus, 0);
  EXPECT_TRUE(stability.stable);
}

}  // namespace
}  // namespace arflow
