/*
 * Checks how a sampled curve is reduced to the pixel columns of a panel and how axis ticks are
 * chosen. CurveColumns keeps at most two vertices per column, each column's extremes in the order
 * they occur, and drops values that aren't finite. ColumnOfSample and SampleAtColumn map samples
 * to columns and back, and each is checked to undo the other from the side with fewer values.
 * ColumnSpans gives each column's shaded span between a threshold and the curve, and LinearTicks
 * and LogTicks give round tick values.
 */
#include "plot/curve_columns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "plot/axis_ticks.h"

namespace arflow {
namespace {

// Three samples over five columns spread to columns 0, 2 and 4: the first sample takes the first
// column and the last sample the last.
TEST(CurveColumns, KeepsEverySampleWhenTheyAreFewerThanTheColumns) {
  const std::vector<real> values = {0.1, 0.5, 0.2};
  const std::vector<CurveVertex> v = CurveColumns(values, 5);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].column, 0);
  EXPECT_EQ(v[1].column, 2);
  EXPECT_EQ(v[1].value, 0.5);
  EXPECT_EQ(v[2].column, 4);
}

// 4096 samples over 45 columns put about 91 samples in a column, so at most two vertices each
// allows at most 90.
TEST(CurveColumns, KeepsEachColumnsExtremesInTheOrderTheyOccur) {
  std::vector<real> values(4096, 0.1);
  values[1000] = 0.9;   // a peak of one sample
  values[3000] = -0.5;  // a dip of one sample
  const int32_t columns = 45;
  const std::vector<CurveVertex> v = CurveColumns(values, columns);
  EXPECT_LE(v.size(), 2u * columns);
  std::vector<std::vector<real>> byColumn(columns);
  for (const CurveVertex& x : v) byColumn[static_cast<std::size_t>(x.column)].push_back(x.value);
  for (int32_t c = 0; c < columns; ++c) {
    SCOPED_TRACE(c);
    // The peak's and the dip's columns come from ColumnOfSample itself, so the check holds
    // whatever rounding that mapping uses.
    if (c == ColumnOfSample(1000, 4096, columns)) {
      EXPECT_EQ(byColumn[c], (std::vector<real>{0.1, 0.9}));
    } else if (c == ColumnOfSample(3000, 4096, columns)) {
      EXPECT_EQ(byColumn[c], (std::vector<real>{0.1, -0.5}));  // the column's first 0.1 comes before the dip
    } else {
      EXPECT_EQ(byColumn[c], (std::vector<real>{0.1}));  // a flat column is one vertex
    }
  }
}

// Only 0.3 is finite; as sample 1 of 4 over 4 columns it lands in column 1, and NaN and infinity
// leave no vertex.
TEST(CurveColumns, SkipsValuesThatArentFinite) {
  const real nan = std::numeric_limits<real>::quiet_NaN();
  const std::vector<real> values = {nan, 0.3, nan, std::numeric_limits<real>::infinity()};
  const std::vector<CurveVertex> v = CurveColumns(values, 4);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].column, 1);
}

// Cases cover more samples than columns, as many (45/45, 2/2) and fewer (10/45, 3/1000); the round
// trip starts from whichever side is smaller, since the larger side can't map back one to one.
TEST(CurveColumns, MapsSamplesAndPixelColumnsBothWays) {
  struct Case {
    int64_t n;
    int32_t columns;
  };
  for (const Case c : {Case{4096, 45}, Case{4096, 1598}, Case{10, 45}, Case{45, 45}, Case{2, 2}, Case{3, 1000}}) {
    SCOPED_TRACE(testing::Message() << c.n << " samples, " << c.columns << " columns");
    EXPECT_EQ(ColumnOfSample(0, c.n, c.columns), 0);
    EXPECT_EQ(ColumnOfSample(c.n - 1, c.n, c.columns), c.columns - 1);
    if (c.n >= c.columns) {
      for (int32_t col = 0; col < c.columns; ++col)
        EXPECT_EQ(ColumnOfSample(SampleAtColumn(col, c.n, c.columns), c.n, c.columns), col);
    } else {
      for (int64_t t = 0; t < c.n; ++t) EXPECT_EQ(SampleAtColumn(ColumnOfSample(t, c.n, c.columns), c.n, c.columns), t);
    }
  }
}

// Exact equality would fail on steps such as 0.1, which binary doubles can't hold, hence the 1e-12
// tolerance; the size is asserted first so the loop never indexes past either list.
void ExpectTicks(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t k = 0; k < actual.size(); ++k) EXPECT_NEAR(actual[k], expected[k], 1e-12) << "tick " << k;
}

// Five samples over nine columns put column c at sample c / 2, so columns 3, 4 and 5 fall at
// samples 1.5, 2 and 2.5, interpolated to 0.75, 1 and 0.75, all above 0.6; columns 2 and 6, at
// 0.5, stay below.
TEST(ColumnSpans, FollowTheStraightLinesBetweenFewSamples) {
  const std::vector<real> values = {0, 0.5, 1, 0.5, 0};
  std::vector<real> threshold(5, 0.6);
  // Column c of 9 stands at sample c / 2.
  const std::vector<ColumnSpan> spans = ColumnSpans(threshold, values, 9);
  ASSERT_EQ(spans.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(spans[k].column, 3 + k);
    EXPECT_EQ(spans[k].lower, 0.6);
  }
  EXPECT_EQ(spans[0].upper, 0.75);
  EXPECT_EQ(spans[1].upper, 1.0);
  EXPECT_EQ(spans[2].upper, 0.75);

  // Without a threshold at the peak, nothing beside it is shaded.
  threshold[2] = std::numeric_limits<real>::quiet_NaN();
  EXPECT_TRUE(ColumnSpans(threshold, values, 9).empty());
  // Zero columns give no spans at all.
  EXPECT_TRUE(ColumnSpans(threshold, values, 0).empty());
  const std::vector<real> one = {0.4};
  // A single sample sits in the middle column, 3 of 7.
  EXPECT_EQ(ColumnSpans(std::vector<real>{0.1}, one, 7).front().column, 3);
}

// The span's lower end is the lowest threshold among the column's samples, 0.05 at sample 1001,
// and its upper end the peak, 0.9; with one column all 4096 samples share it and still give one
// span.
TEST(ColumnSpans, KeepAPeakOfOneSampleAmongMany) {
  std::vector<real> values(4096, 0.1);
  values[1000] = 0.9;
  std::vector<real> threshold(4096, 0.5);
  threshold[1001] = 0.05;  // in the same column, above which its 0.1 lies: the span reaches down to it
  const std::vector<ColumnSpan> spans = ColumnSpans(threshold, values, 45);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].column, ColumnOfSample(1000, 4096, 45));
  EXPECT_EQ(spans[0].lower, 0.05);
  EXPECT_EQ(spans[0].upper, 0.9);
  EXPECT_EQ(ColumnSpans(threshold, values, 1).size(), 1u);
}

// A range of 0 to 127.5 at about six ticks steps by 20; LogTicks takes decade exponents, giving
// every whole exponent in range, and where none lies inside (0.1 to 0.9) it falls back to log10 of
// 2 and 5.
TEST(AxisTicks, FallOnRoundValues) {
  ExpectTicks(LinearTicks(0, 0.498046875, 6), {0, 0.1, 0.2, 0.3, 0.4});
  ExpectTicks(LinearTicks(0, 127.5, 6), {0, 20, 40, 60, 80, 100, 120});
  ExpectTicks(LinearTicks(0, 1, 5), {0, 0.2, 0.4, 0.6, 0.8, 1});
  ExpectTicks(LogTicks(-2.3, 1.7), {-2, -1, 0, 1});
  ExpectTicks(LogTicks(0.1, 0.9), {std::log10(2.0), std::log10(5.0)});
}

}  // namespace
}  // namespace arflow
