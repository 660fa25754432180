#pragma once

// How long work tells its caller how far it has come.

#include <functional>

namespace arflow {

// Called with the fraction of the work done, from 0 to 1. An empty function
// is not called.
using RunProgress = std::function<void(double fraction)>;

// The progress of a part of some work that spans [start, start + width] of
// the whole: fraction f of the part is start + width * f of the whole. Empty
// when `whole` is. The part refers to `whole`, which must outlive it.
inline RunProgress SliceProgress(const RunProgress& whole, double start, double width) {
  if (!whole) return {};
  return [&whole, start, width](double fraction) { whole(start + width * fraction); };
}

}  // namespace arflow
