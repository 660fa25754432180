#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace arflow {

// A one-line progress bar on a terminal. It appears only once a run has lasted
// about a second, so quick runs and redirected output stay silent.
class ProgressBar {
 public:
  // Draws on stream only when it is a terminal, once a run has lasted
  // quiet_start.
  explicit ProgressBar(std::FILE* stream, std::chrono::milliseconds quiet_start = std::chrono::seconds(1));

  void Start(const std::string& label);
  void Update(double fraction);
  // Clears the bar if it was drawn.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;

  std::FILE* stream_;
  std::chrono::milliseconds quiet_start_;
  bool terminal_;
  bool drawn_ = false;
  std::string label_;
  Clock::time_point started_;
  Clock::time_point last_drawn_;
};

}  // namespace arflow
