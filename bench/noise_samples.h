#pragma once

// The benchmarks' input: independent standard normal series, the same on
// every run.

#include <random>

#include "toolkit/containers.h"

namespace arflow::bench {

inline Matrix NoiseSamples(int32_t nt, int32_t nv) {
  std::mt19937_64 random(1);
  std::normal_distribution<real> normal;
  Matrix x;
  Create1(nt, nv, x);
  for (int t = 1; t <= nt; ++t)
    for (int i = 1; i <= nv; ++i) x[t][i] = normal(random);
  return x;
}

}  // namespace arflow::bench
