/*
 * Draws a progress bar over one terminal line using carriage returns. Start sets the label and the
 * clock. Update draws only after quiet_start, and then at most once every 100 ms. Finish erases
 * the line when anything was drawn. Nothing is ever written to a stream that isn't a terminal.
 */
#include "cli/progress_bar.h"

#include <unistd.h>

#include <algorithm>

namespace arflow {

namespace {
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kWidth = 30;
}  // namespace

ProgressBar::ProgressBar(std::FILE* stream, std::chrono::milliseconds quiet_start)
    : stream_(stream), quiet_start_(quiet_start), terminal_(isatty(fileno(stream)) != 0) {}

void ProgressBar::Start(const std::string& label) {
  label_ = label;
  drawn_ = false;
  started_ = Clock::now();
}

void ProgressBar::Update(double fraction) {
  if (!terminal_) return;
  const Clock::time_point now = Clock::now();
  // The redraw limit applies only once something is drawn, since last_drawn_ is unset before that.
  if (now - started_ < quiet_start_ || (drawn_ && now - last_drawn_ < kRedrawEvery)) return;
  // Clamped, so that e.g. 0.5 gives 15 of the 30 cells and a fraction above 1 can't overflow the
  // bar.
  const int filled = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * kWidth);
  std::fprintf(stream_, "\r[%s%s] %3d%% %s", std::string(filled, '#').c_str(),
               std::string(kWidth - filled, ' ').c_str(), static_cast<int>(fraction * 100), label_.c_str());
  std::fflush(stream_);
  drawn_ = true;
  last_drawn_ = now;
}

void ProgressBar::Finish() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stream_);  // back to the start of the line and clear it
  std::fflush(stream_);
  drawn_ = false;
}

}  // namespace arflow
