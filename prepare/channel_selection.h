#pragma once

// The part of a recording that the user asks for: --channels, --start and
// --duration, checked against the recording's header.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/recording.h"

namespace arflow {

struct SelectionTexts {
  // Comma-separated items in the order wanted: names, 1-based numbers,
  // ranges of either in the file's order ("1-8", "A1-A8"), and types
  // ("eeg", "eog", "ecg", "emg", "misc", "stim": every channel of that type,
  // in the file's order). A channel's exact name wins over the rest. Empty:
  // every channel but the trigger channels.
  std::string channels;
  // Seconds from the first sample, or a count of samples with an "s"
  // suffix ("640s"). Empty: from the first sample, to the last.
  std::string start;
  std::string duration;
  // The channels by their 0-based places in the file, in this order, in
  // place of `channels`: the window's ticks, which no channel's name can
  // shadow as a number can.
  std::optional<std::vector<int32_t>> picked = std::nullopt;
  // How the refusals tell the user to choose channels.
  std::string way_to_choose = "with --channels";
};

struct ChannelChoice {
  RecordingSelection selection;
  std::optional<double> rate_hz;  // the one rate of the channels chosen
  // The channels left out by default, each as "Status (trigger channel)".
  std::vector<std::string> left_out;
};

// Throws std::invalid_argument with a message that says what to change: an
// unknown name (with the three closest names in the file), a type no channel
// has, a range of names given backwards, a number out of range, a channel twice,
// channels of different rates (naming them), seconds without a known rate,
// a start at or beyond the end, a window that runs past it.
ChannelChoice ChooseChannels(const SelectionTexts& texts, const RecordingHeader& header);

}  // namespace arflow
