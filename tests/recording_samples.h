#pragma once

// The samples of the round trips: the bundled example's model simulated and
// rounded to 1/256, so that every spelling of a value (decimal text, float32,
// double) holds it exactly.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/var_simulation.h"

namespace arflow::testing_recordings {

inline std::vector<std::vector<double>> DyadicSamples(int samples, unsigned seed) {
  const Matrix x = testing_var::Simulate(testing_var::FiveSeriesModel(), samples, seed);
  std::vector<std::vector<double>> rows(x.NR, std::vector<double>(x.NC));
  for (int32_t i = 1; i <= x.NR; ++i) {
    for (int32_t j = 1; j <= x.NC; ++j) rows[i - 1][j - 1] = std::round(x[i][j] * 256) / 256;
  }
  return rows;
}

// The rows as text, values separated by `delimiter`, each in its exact decimal form.
inline std::string SamplesText(const std::vector<std::vector<double>>& rows, char delimiter) {
  std::string text;
  for (const std::vector<double>& row : rows) {
    for (std::size_t j = 0; j < row.size(); ++j) {
      char value[40];
      std::snprintf(value, sizeof value, "%.12g", row[j]);
      text += (j == 0 ? "" : std::string(1, delimiter)) + value;
    }
    text += "\n";
  }
  return text;
}

inline std::vector<std::vector<float>> AsFloats(const std::vector<std::vector<double>>& rows) {
  std::vector<std::vector<float>> floats;
  for (const std::vector<double>& row : rows) floats.emplace_back(row.begin(), row.end());
  return floats;
}

}  // namespace arflow::testing_recordings
