/*
 * Checks that p-values handed to StreamedFalseDiscoveries window by window give the same result as
 * BenjaminiHochberg run once over all of them. Both are compared at three levels on their tested
 * count, discovery count and p cutoff. A second case checks that NaNs are kept out of the tested
 * count.
 */
#include "analysis/significance/streamed_false_discovery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace arflow {
namespace {

// p-values of 30 windows of 500 points: a few strong effects among nulls,
// ties and NaNs, handed over window by window.
TEST(StreamedFalseDiscoveries, GivesBenjaminiHochbergOfEveryValueAdded) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> uniform;
  std::vector<std::vector<double>> windows(30, std::vector<double>(500));
  std::vector<double> all;
  for (auto& window : windows) {
    for (double& p : window) {
      const double u = uniform(random);
      // About 5% strong effects scaled into (0, 5e-6), 1% NaN, 1% tied at exactly 0.002, and the
      // rest uniform nulls.
      p = u < 0.05 ? u * 1e-4 : u < 0.06 ? std::numeric_limits<double>::quiet_NaN() : u < 0.07 ? 0.002 : u;
    }
    all.insert(all.end(), window.begin(), window.end());
  }
  for (double level : {0.01, 0.05, 0.2}) {
    StreamedFalseDiscoveries streamed(level);
    for (const auto& window : windows) streamed.Add(window);
    const FalseDiscoveries found = streamed.Result();
    const FalseDiscoveries whole = BenjaminiHochberg(all, level);
    EXPECT_EQ(found.tested, whole.tested);
    EXPECT_EQ(found.discoveries, whole.discoveries);
    EXPECT_EQ(found.p_cutoff, whole.p_cutoff);
    EXPECT_GT(found.discoveries, 0);
  }
  StreamedFalseDiscoveries none(0.01);
  none.Add({0.5, 0.9, std::numeric_limits<double>::quiet_NaN()});
  EXPECT_EQ(none.Result().discoveries, 0);
  // Of the three values the NaN is not tested, so tested is 2, and neither 0.5 nor 0.9 passes at
  // 0.01.
  EXPECT_EQ(none.Result().tested, 2);
}

}  // namespace
}  // namespace arflow
