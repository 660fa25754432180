// The normal equations of the fast fit: the lagged sums against the stacked
// vectors' products summed directly, symmetric to the bit, and pooled over a
// few hundred trials the trials' own sums added up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "analysis/exact/trials.h"
#include "analysis/fast/lag_products.h"
#include "analysis/fast/spectral_lag_products.h"
#include "tests/var_simulation.h"

namespace arflow {
namespace {

using testing_var::FiveSeriesModel;
using testing_var::SimulateTrials;

bool SymmetricToTheBit(const std::vector<double>& sums, std::size_t dim) {
  for (std::size_t r = 0; r < dim; ++r)
    for (std::size_t c = 0; c < r; ++c)
      if (std::memcmp(&sums[r * dim + c], &sums[c * dim + r], sizeof(double)) != 0) return false;
  return true;
}

TEST(LaggedSums, AreTheStackedVectorsProductsAndSymmetricToTheBit) {
  const int32_t P = 4;
  const Matrix x = SimulateTrials(FiveSeriesModel(), {300}, 3);
  const int32_t NV = x.NC;
  const std::size_t dim = static_cast<std::size_t>(NV) * (P + 1);
  const std::vector<double> sums = LaggedSums(x, P, LagProducts(x, P + 3), P + 3);
  ASSERT_EQ(sums.size(), dim * dim);
  EXPECT_TRUE(SymmetricToTheBit(sums, dim));
  // The sums of v(t) v(t)' over t = P+1..NT, v(t) = (x(t), ..., x(t-P)), in long double.
  for (std::size_t r = 0; r < dim; ++r) {
    for (std::size_t c = 0; c < dim; ++c) {
      long double direct = 0;
      for (int32_t t = P + 1; t <= x.NR; ++t) {
        direct += static_cast<long double>(x[t - static_cast<int32_t>(r) / NV][static_cast<int32_t>(r) % NV + 1]) *
                  x[t - static_cast<int32_t>(c) / NV][static_cast<int32_t>(c) % NV + 1];
      }
      EXPECT_NEAR(sums[r * dim + c], static_cast<double>(direct), 1e-12 * x.NR) << "element " << r << ", " << c;
    }
  }
}

// The pooled products and sums against the trials' own sums formed
// directly in long double, every lag inside its trial, through the spectra
// (maxlag 30) and in the time domain (maxlag 6); more trials than one
// gathering of the edges takes, some as short as the order allows.
TEST(PooledLaggedSums, AreTheTrialsOwnSumsAddedUp) {
  std::vector<int64_t> lengths;
  for (int k = 0; k < 300; ++k) lengths.push_back(k % 7 == 0 ? 6 : 20 + (k * 37) % 90);
  const int32_t P = 5;
  const Matrix x = SimulateTrials(FiveSeriesModel(), lengths, 8);
  const int32_t NV = x.NC;
  Trials trials;
  trials.lengths = lengths;
  const std::vector<TrialSpan> spans = SpansOf(trials, x.NR);
  const std::size_t dim = static_cast<std::size_t>(NV) * (P + 1);
  for (const int32_t maxlag : {30, 6}) {
    SCOPED_TRACE(maxlag);
    ASSERT_EQ(SpectralProductsAreCheaper(NV, maxlag, spans), maxlag == 30);
    const PooledSums pooled = PooledLaggedSums(x, spans, P, maxlag, true);
    const std::size_t stride = static_cast<std::size_t>(NV) * (maxlag + 1);
    std::vector<long double> products(static_cast<std::size_t>(NV) * stride, 0.0L);
    std::vector<long double> sums(dim * dim, 0.0L);
    long double scale = 0;
    for (const TrialSpan& span : spans) {
      auto at = [&](int32_t t, std::size_t i) {
        return static_cast<long double>(x[span.first + t - 1][static_cast<int32_t>(i) + 1]);
      };
      for (int32_t k = 0; k <= maxlag; ++k)
        for (int32_t t = k + 1; t <= span.length; ++t)
          for (std::size_t i = 0; i < static_cast<std::size_t>(NV); ++i)
            for (std::size_t j = 0; j < static_cast<std::size_t>(NV); ++j)
              products[i * stride + k * NV + j] += at(t, i) * at(t - k, j);
      for (int32_t t = P + 1; t <= span.length; ++t)
        for (std::size_t r = 0; r < dim; ++r)
          for (std::size_t c = 0; c < dim; ++c)
            sums[r * dim + c] += at(t - static_cast<int32_t>(r / NV), r % NV) * at(t - static_cast<int32_t>(c / NV), c % NV);
    }
    for (std::size_t i = 0; i < dim; ++i) scale = std::max(scale, sums[i * dim + i]);
    for (std::size_t e = 0; e < products.size(); ++e)
      ASSERT_NEAR(pooled.lag_products[e], static_cast<double>(products[e]), 1e-13 * static_cast<double>(scale)) << e;
    for (std::size_t e = 0; e < sums.size(); ++e)
      ASSERT_NEAR(pooled.sums[e], static_cast<double>(sums[e]), 1e-13 * static_cast<double>(scale)) << e;
    EXPECT_TRUE(SymmetricToTheBit(pooled.sums, dim));
  }
}

TEST(PooledLaggedSums, AreSymmetricToTheBitWithTrialsTooShortForTheLagProducts) {
  // Trials shorter than 2P + 1 take their stacked products directly; many
  // trials share each group.
  std::vector<int64_t> lengths;
  for (int k = 0; k < 30; ++k) lengths.push_back(k % 3 == 0 ? 9 : 40 + k);
  const int32_t P = 5;
  const Matrix x = SimulateTrials(FiveSeriesModel(), lengths, 21);
  Trials trials;
  trials.lengths = lengths;
  const PooledSums pooled = PooledLaggedSums(x, SpansOf(trials, x.NR), P, 8, true);
  EXPECT_TRUE(SymmetricToTheBit(pooled.sums, static_cast<std::size_t>(x.NC) * (P + 1)));
}

}  // namespace
}  // namespace arflow
