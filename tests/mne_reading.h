#pragma once

// A recording as MNE reads it (tests/reference/mne_reading.py through
// Debian's python3 with python3-mne), for the reader tests to compare with.

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <string>

namespace arflow::testing_recordings {

// What mne_reading.py prints for path; null when MNE is missing or can't
// read the file.
inline nlohmann::json MneReading(const std::string& path) {
  const std::string command = std::string(ARFLOW_REFERENCE_PYTHON) + " " ARFLOW_MNE_READING " '" + path + "'";
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  std::string out;
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, got);
  if (pclose(pipe.release()) != 0 || out.empty()) return nullptr;
  return nlohmann::json::parse(out);
}

}  // namespace arflow::testing_recordings
