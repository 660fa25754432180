#pragma once

// Sample files that can't support their model, with the refusal each must
// get from the window and the command line alike, and the fewest samples
// that can: nothing is written for a refused one.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace arflow::testing_runs {

struct EstimationCase {
  const char* name;
  std::string text;
  const char* series;  // the run's parameter texts; AR order 3, 128 frequencies, samples counted
  // The refusal, or empty for a run that finishes. Where rounding decides
  // whether the pivot also fell below the sweep's floor, the message may
  // start with "Failed partial inverse sweep# N" and a line break.
  std::string message;
  int floor_index = 0;  // the N that may come first; 0: the message is whole
};

// n lines of NV values in micro-units, pseudo-random in [-1, 1) and written
// exactly in decimal; set_row may then change the values of a row (0-based
// series), so that a dependence holds exactly in decimal and only to
// rounding in binary.
inline std::string MicroUnitText(int n, int NV, const std::function<void(std::vector<int64_t>&)>& set_row = {}) {
  uint32_t state = 2024;
  std::string text;
  std::vector<int64_t> row(NV);
  for (int t = 0; t < n; ++t) {
    for (int64_t& value : row) {
      state = state * 1664525u + 1013904223u;
      value = static_cast<int64_t>(state % 2000000) - 1000000;
    }
    if (set_row) set_row(row);
    for (int i = 0; i < NV; ++i) {
      const int64_t v = row[i];
      const long long magnitude = v < 0 ? -v : v;
      char value[32];
      std::snprintf(value, sizeof value, "%s%lld.%06lld%s", v < 0 ? "-" : "", magnitude / 1000000,
                    magnitude % 1000000, i + 1 < NV ? " " : "\r\n");
      text += value;
    }
  }
  return text;
}

inline std::vector<EstimationCase> EstimationCases() {
  const std::string combination =
      " is a linear combination of the other series (an average reference does this): leave one series out";
  return {
      // NT >= NV*(P+1) + P: 5 series at order 3 need 23.
      {"one sample too few", MicroUnitText(22, 5), "5",
       "too few samples: 5 series at AR order 3 need at least 23 samples, the file gives 22"},
      {"the fewest samples", MicroUnitText(23, 5), "5", ""},
      {"average reference", MicroUnitText(2000, 5,
                                          [](std::vector<int64_t>& row) {
                                            row[4] = -(row[0] + row[1] + row[2] + row[3]);
                                          }),
       "5", "series 5 at lag 1" + combination, 10},
      {"a constant series", MicroUnitText(2000, 5, [](std::vector<int64_t>& row) { row[1] = 300000; }), "5",
       "Failed partial inverse sweep# 7\nseries 2 is constant"},
      {"two identical series", MicroUnitText(2000, 4, [](std::vector<int64_t>& row) { row[2] = row[1]; }), "4",
       "series 3 at lag 1" + combination, 7},
      {"three times another plus one",
       MicroUnitText(2000, 4, [](std::vector<int64_t>& row) { row[3] = 3 * row[0] + 1000000; }), "4",
       "series 4 at lag 1" + combination, 8},
  };
}

// Whether message is the case's refusal.
inline bool IsTheRefusal(const EstimationCase& c, const std::string& message) {
  if (message == c.message) return true;
  return c.floor_index != 0 &&
         message == "Failed partial inverse sweep# " + std::to_string(c.floor_index) + "\n" + c.message;
}

}  // namespace arflow::testing_runs
