#pragma once

// A spectrum reduced to the pixel columns of its panel, so that drawing costs
// the same whatever the number of frequencies.

#include <cstdint>
#include <span>
#include <vector>

#include "toolkit/real.h"

namespace arflow {

struct CurveVertex {
  int32_t column;  // 0 to columns - 1
  real value;
};

// The column of sample t of n on an axis of `columns` pixel columns: sample 0
// at column 0, sample n-1 at the last, the others rounded in between. A
// single sample stands in the middle.
int32_t ColumnOfSample(int64_t t, int64_t n, int32_t columns);
// The sample nearest to `column`; the inverse of ColumnOfSample.
int64_t SampleAtColumn(int32_t column, int64_t n, int32_t columns);

// The vertices of the polyline that draws `values` into `columns` pixel
// columns: each column keeps the smallest and the largest of its samples, in
// the order they occur (one vertex when they are equal), so a peak of a single
// sample survives. At most two vertices per column, and one per sample when
// the samples are fewer than the columns. Values that aren't finite are
// skipped; the line bridges them.
std::vector<CurveVertex> CurveColumns(std::span<const real> values, int32_t columns);

struct ColumnSpan {
  int32_t column;  // 0 to columns - 1
  real lower;
  real upper;
};

// The stretch between two curves of the same samples in each of `columns`
// pixel columns, where `upper` lies above `lower`: to shade a spectrum above
// its threshold, or to fill an interval. With fewer samples than columns each
// column takes both curves where their straight lines between samples cross
// it, so the shading meets the polylines; with more, each column spans its
// samples that lie above, from the lowest `lower` to the highest `upper`, so
// a peak of a single sample keeps its shade. Samples where either curve isn't
// finite are skipped.
std::vector<ColumnSpan> ColumnSpans(std::span<const real> lower, std::span<const real> upper, int32_t columns);

}  // namespace arflow
