#include "analysis/results/strongest_links.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace arflow {
namespace {

// A table of NV series whose every value is 0 but for the given ones.
struct Entry {
  int32_t T, from, to;
  real value;
};
ConnectivityTable Table(int32_t nv, int32_t lines, std::initializer_list<Entry> entries) {
  ConnectivityTable table{nv, lines, std::vector<real>(static_cast<std::size_t>(nv) * nv * lines, 0.0)};
  for (const Entry& e : entries)
    table.values[(static_cast<std::size_t>(e.from - 1) * nv + (e.to - 1)) * lines + (e.T - 1)] = e.value;
  return table;
}

TEST(StrongestLinks, RanksEveryOrderedPairByItsPeak) {
  const ConnectivityTable table = Table(3, 4,
                                        {{2, 1, 2, 0.3},
                                         {3, 1, 2, 0.7},  // the peak of 1>2
                                         {4, 1, 2, 0.7},  // as high, later: not the peak's index
                                         {2, 3, 1, 0.9},
                                         {4, 2, 2, 5.0},  // a diagonal column: not a link
                                         {2, 2, 3, 0.3}});
  const std::vector<Link> links = StrongestLinks(table);
  ASSERT_EQ(links.size(), 6u);
  EXPECT_EQ(links[0].from, 3);
  EXPECT_EQ(links[0].to, 1);
  EXPECT_EQ(links[0].peak, 0.9);
  EXPECT_EQ(links[0].peakIndex, 2);
  EXPECT_EQ(links[1].from, 1);
  EXPECT_EQ(links[1].to, 2);
  EXPECT_EQ(links[1].peak, 0.7);
  EXPECT_EQ(links[1].peakIndex, 3);
  EXPECT_EQ(links[2].from, 2);
  EXPECT_EQ(links[2].to, 3);
  // The flat pairs follow in column order, their peak the first zero above
  // frequency zero.
  EXPECT_EQ(links[3].from, 1);
  EXPECT_EQ(links[3].to, 3);
  EXPECT_EQ(links[3].peakIndex, 2);
  EXPECT_EQ(links[4].from, 2);
  EXPECT_EQ(links[5].from, 3);
}

// A model without a constant term is largest at frequency zero: the value
// there is kept apart and ranks nothing.
TEST(StrongestLinks, RanksOnFrequenciesAboveZeroAndKeepsTheValueAtZeroApart) {
  const std::vector<Link> links = StrongestLinks(Table(2, 3, {{1, 1, 2, 0.99}, {2, 1, 2, 0.1}, {3, 2, 1, 0.4}}));
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].from, 2);
  EXPECT_EQ(links[0].peakIndex, 3);
  EXPECT_EQ(links[1].from, 1);
  EXPECT_EQ(links[1].peak, 0.1);
  EXPECT_EQ(links[1].peakIndex, 2);
  EXPECT_EQ(links[1].atZero, 0.99);
  EXPECT_EQ(links[0].atZero, 0);
}

// Where thresholds are known, a significant peak ranks above a larger one
// that is not.
TEST(StrongestLinks, PutsTheSignificantLinksFirst) {
  const real nan = std::numeric_limits<real>::quiet_NaN();
  SignificanceTables significance;
  significance.threshold = Table(2, 3, {{1, 1, 2, nan}, {1, 2, 1, nan}, {2, 1, 2, 0.99}, {3, 1, 2, 0.99},
                                        {2, 2, 1, 0.1}, {3, 2, 1, 0.1}});
  const ConnectivityTable table = Table(2, 3, {{2, 1, 2, 0.9}, {3, 2, 1, 0.3}});
  const std::vector<Link> plain = StrongestLinks(table);
  EXPECT_EQ(plain[0].from, 1);
  const std::vector<Link> ranked = StrongestLinks(table, &significance);
  ASSERT_EQ(ranked.size(), 2u);
  EXPECT_EQ(ranked[0].from, 2);
  EXPECT_EQ(ranked[0].peak, 0.3);
  EXPECT_EQ(ranked[1].from, 1);
}

TEST(StrongestLinks, PutsASpectrumWithoutFiniteValuesLast) {
  const real nan = std::numeric_limits<real>::quiet_NaN();
  const std::vector<Link> links = StrongestLinks(Table(2, 2, {{1, 1, 2, nan}, {2, 1, 2, nan}, {2, 2, 1, 0.1}}));
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].from, 2);
  EXPECT_EQ(links[1].from, 1);
  EXPECT_EQ(links[1].peakIndex, 0);
  EXPECT_TRUE(std::isnan(links[1].peak));
}

}  // namespace
}  // namespace arflow
