#pragma once

// A sum over many items shared among cores that gives the same bits for any
// number of threads: the items are cut into a fixed number of groups, each
// group adds its items in order into a partial sum of its own, and the
// partial sums are added in the order of the groups.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "toolkit/floating_point_faults.h"
#include "toolkit/parallel_for.h"
#include "toolkit/progress.h"

namespace arflow {

// Group g of `groups` takes the items [count g / groups, count (g+1) / groups)
// and hands them to add(from, to, partial), partial being `width` zeros of
// its own; a group without items adds nothing. An arithmetic fault of add,
// on its own thread, or of the addition of the partial sums, on the
// caller's, throws FloatingPointFault. The progress is the share of the
// groups that have ended.
template <typename T>
std::vector<T> GroupedSum(int64_t count, int32_t groups, std::size_t width,
                          const std::function<void(int64_t from, int64_t to, std::vector<T>& partial)>& add,
                          const RunProgress& progress = {}) {
  std::vector<std::vector<T>> partial(static_cast<std::size_t>(groups));
  // No more threads than groups with items: a short sum starts none it
  // would leave idle.
  const auto filled = static_cast<int32_t>(std::min<int64_t>(count, groups));
  ParallelFor(
      groups,
      [&](int32_t group) {
        const int64_t from = count * group / groups;
        const int64_t to = count * (group + 1) / groups;
        if (from == to) return;
        std::vector<T>& sum = partial[static_cast<std::size_t>(group)];
        sum.assign(width, T{});
        ClearFloatingPointFaults();
        add(from, to, sum);
        RaiseFloatingPointFaults();
      },
      progress, std::max(1, std::min(ThreadLimit(), filled)));
  // The total is formed in the first partial sum, each element as zero plus
  // each partial sum in the order of the groups (zero + x, not x alone, for
  // a -0 becomes +0), the elements in chunks on every core.
  std::vector<std::vector<T>*> sums;
  for (std::vector<T>& sum : partial)
    if (!sum.empty()) sums.push_back(&sum);
  if (sums.empty()) return std::vector<T>(width, T{});
  std::vector<T> total = std::move(*sums.front());
  constexpr std::size_t kChunk = std::size_t{1} << 13;
  const auto chunks = static_cast<int32_t>((width + kChunk - 1) / kChunk);
  std::vector<int> faults(static_cast<std::size_t>(chunks));
  ParallelFor(chunks, [&](int32_t chunk) {
    const std::size_t from = static_cast<std::size_t>(chunk) * kChunk;
    const std::size_t to = std::min(width, from + kChunk);
    ClearFloatingPointFaults();
    for (std::size_t e = from; e < to; ++e) total[e] = T{} + total[e];
    for (std::size_t k = 1; k < sums.size(); ++k) {
      const T* sum = sums[k]->data();
      for (std::size_t e = from; e < to; ++e) total[e] += sum[e];
    }
    faults[static_cast<std::size_t>(chunk)] = RaisedFloatingPointFaults();
    ClearFloatingPointFaults();
  });
  int raised = 0;
  for (const int flags : faults) raised |= flags;
  RaiseFloatingPointFaults(raised);
  return total;
}

}  // namespace arflow
