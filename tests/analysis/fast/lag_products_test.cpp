// The normal equations of the fast fit: the lagged sums against the stacked
// vectors' products summed directly, symmetric to the bit, and pooled over a
// few trials the trials' own sums added in order, to the bit.
#include <gtest/gtest.h>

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

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(double) * a.size()) == 0;
}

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

TEST(PooledLaggedSums, AddTheTrialsOwnSumsInOrderToTheBit) {
  // No more trials than the sum has groups: each group holds one trial, and
  // the pooled sums are the trials' own added up in order from zero.
  const std::vector<int64_t> lengths = {90, 120, 75, 200, 64};
  const int32_t P = 5;
  const int32_t maxlag = 6;
  const Matrix x = SimulateTrials(FiveSeriesModel(), lengths, 8);
  Trials trials;
  trials.lengths = lengths;
  const std::vector<TrialSpan> spans = SpansOf(trials, x.NR);
  const PooledSums pooled = PooledLaggedSums(x, spans, P, maxlag, true);

  const std::size_t dim = static_cast<std::size_t>(x.NC) * (P + 1);
  std::vector<double> products(static_cast<std::size_t>(x.NC) * x.NC * (maxlag + 1), 0.0);
  std::vector<double> sums(dim * dim, 0.0);
  for (const TrialSpan& span : spans) {
    // LagProducts takes the way a record of any length would.
    ASSERT_EQ(SpectralProductsAreCheaper(x.NC, maxlag), SpectralProductsAreCheaper(x.NC, maxlag, span.length));
    const Matrix trial = CopyOfTrial(x, span);
    const std::vector<double> own_products = LagProducts(trial, maxlag);
    const std::vector<double> own_sums = LaggedSums(trial, P, own_products, maxlag);
    for (std::size_t e = 0; e < products.size(); ++e) products[e] += 0.0 + own_products[e];
    for (std::size_t e = 0; e < sums.size(); ++e) sums[e] += 0.0 + own_sums[e];
  }
  EXPECT_TRUE(SameBits(pooled.lag_products, products));
  EXPECT_TRUE(SameBits(pooled.sums, sums));
  EXPECT_TRUE(SymmetricToTheBit(pooled.sums, dim));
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
