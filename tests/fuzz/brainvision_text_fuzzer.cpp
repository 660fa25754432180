// Fuzzes the parsers of BrainVision's two text files, the header and the
// markers, with every input given to both. Beyond not crashing: a header
// that parses describes 1 to 65536 named channels of finite, nonzero
// resolution, a positive sampling interval and a data file; markers that
// parse begin at a sample of at least 0 and last no less than 0.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "toolkit/brainvision_header.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const arflow::BrainVisionHeader header = arflow::ParseBrainVisionHeader(text);
    Require(!header.channels.empty() && header.channels.size() <= 65536);
    Require(std::isfinite(header.sampling_interval_us) && header.sampling_interval_us > 0);
    Require(!header.data_file.empty());
    for (const arflow::BrainVisionChannel& channel : header.channels) {
      Require(!channel.name.empty() && !channel.unit.empty());
      Require(std::isfinite(channel.resolution) && channel.resolution != 0);
    }
  } catch (const arflow::RecordingError& error) {
    Require(*error.what() != '\0');
  }
  try {
    for (const arflow::RecordingEvent& event : arflow::ParseBrainVisionMarkers(text)) {
      Require(event.onset >= 0 && event.duration >= 0);
    }
  } catch (const arflow::RecordingError& error) {
    Require(*error.what() != '\0');
  }
  return 0;
}
