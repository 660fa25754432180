/*
 * Converts a WindowsRecord to and from the JSON object stored under the model record's "windows"
 * key. Keys are written in a fixed order through ordered_json, and reading requires every key. The
 * optional seconds are written as null and read back as empty.
 */
#include "analysis/results/windows_record.h"

#include <nlohmann/json.hpp>

namespace arflow {

namespace {

using Json = nlohmann::ordered_json;

// Without a rate, length_s and step_s are written as null rather than left out, so WindowsOf's
// at() still finds the key.
Json Seconds(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

std::optional<double> SecondsOf(const Json& json) {
  // A null reads back as an empty optional; any other value must convert to double, or get throws.
  return json.is_null() ? std::nullopt : std::optional<double>(json.get<double>());
}

}  // namespace

Json WindowsJson(const WindowsRecord& windows) {
  return {{"length", windows.length},
          {"step", windows.step},
          {"length_s", Seconds(windows.length_s)},
          {"step_s", Seconds(windows.step_s)},
          {"count", windows.count},
          {"block", windows.block},
          {"first_centre", windows.first_centre},
          {"last_centre", windows.last_centre},
          {"unstable", windows.unstable},
          {"largest_modulus", windows.largest_modulus},
          {"files", windows.files}};
}

WindowsRecord WindowsOf(const Json& json) {
  WindowsRecord windows;
  windows.length = json.at("length").get<int32_t>();
  windows.step = json.at("step").get<int32_t>();
  windows.length_s = SecondsOf(json.at("length_s"));
  windows.step_s = SecondsOf(json.at("step_s"));
  windows.count = json.at("count").get<int32_t>();
  windows.block = json.at("block").get<int32_t>();
  windows.first_centre = json.at("first_centre").get<double>();
  windows.last_centre = json.at("last_centre").get<double>();
  windows.unstable = json.at("unstable").get<int32_t>();
  windows.largest_modulus = json.at("largest_modulus").get<double>();
  windows.files = json.at("files").get<std::vector<std::string>>();
  return windows;
}

}  // namespace arflow
