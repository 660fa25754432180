#pragma once

// The part of a recording that the user asks for: --channels, --start and
// --duration, checked against the recording's header.

#include <optional>
#include <string>

#include "toolkit/recording.h"

namespace arflow {

struct SelectionTexts {
  // Comma-separated names or 1-based numbers, a range as "1-8", in the order
  // wanted; a channel's exact name wins over a number. Empty: every channel.
  std::string channels;
  // Seconds from the first sample, or a count of samples with an "s"
  // suffix ("640s"). Empty: from the first sample, to the last.
  std::string start;
  std::string duration;
};

struct ChannelChoice {
  RecordingSelection selection;
  std::optional<double> rate_hz;  // the one rate of the channels chosen
};

// Throws std::invalid_argument with a message that says what to change: an
// unknown name (listing the names), a number out of range, a channel twice,
// channels of different rates (naming them), seconds without a known rate,
// a start at or beyond the end, a window that runs past it.
ChannelChoice ChooseChannels(const SelectionTexts& texts, const RecordingHeader& header);

}  // namespace arflow
