#pragma once

// The "windows" key of NAME-model.json: what a run of models over time
// (analysis/pipeline/window_analysis.h) did, documented in the README under
// "The model record".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace arflow {

struct WindowsRecord {
  int32_t length = 0;  // samples of each window
  int32_t step = 0;    // samples between window starts
  int32_t count = 0;
  int32_t block = 0;   // samples of the blocks the windows are summed from
  std::optional<double> length_s;  // with a known rate
  std::optional<double> step_s;
  // The centres of the first and the last window, in s from the
  // recording's first sample (in samples without a rate).
  double first_centre = 0;
  double last_centre = 0;
  // The windows whose model is not stable, and the largest modulus of any.
  int32_t unstable = 0;
  double largest_modulus = 0;
  // The netCDF files by name in the record's folder: the measures, the
  // models and, with --significance, the thresholds and p-values.
  std::vector<std::string> files;
};

nlohmann::ordered_json WindowsJson(const WindowsRecord& windows);

// Throws nlohmann's exceptions for a key missing or of the wrong type.
WindowsRecord WindowsOf(const nlohmann::ordered_json& json);

}  // namespace arflow
