#pragma once

// The two text files of a BrainVision recording, by the format's published
// description: the header (.vhdr), which names the data file and says how
// its numbers lie, and the marker file (.vmrk). Both are INI-like: sections
// in brackets, "key=value" lines, comments after ';'.

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/recording.h"

namespace arflow {

enum class BrainVisionOrientation { kMultiplexed, kVectorized };
enum class BrainVisionBinary { kInt16, kInt32, kFloat32 };

struct BrainVisionChannel {
  std::string name;
  double resolution = 1;  // the physical value of one digital step, in unit
  std::string unit;
};

struct BrainVisionHeader {
  std::string data_file;    // as the header names it, relative to its folder
  std::string marker_file;  // empty when the header names none
  BrainVisionOrientation orientation = BrainVisionOrientation::kMultiplexed;
  BrainVisionBinary binary = BrainVisionBinary::kInt16;
  double sampling_interval_us = 0;
  std::vector<BrainVisionChannel> channels;
};

// The bytes one sample of one channel takes in the data file.
int BytesPerSample(BrainVisionBinary binary);

// The header from the text of a .vhdr file. Names and units are given in
// UTF-8 whatever the file's Codepage. Throws RecordingError naming the line
// (or the key that is missing), the value and what the reader accepts: the
// first line must be a BrainVision header's, DataFormat BINARY,
// DataOrientation MULTIPLEXED or VECTORIZED, BinaryFormat INT_16, INT_32 or
// IEEE_FLOAT_32 in little-endian order, NumberOfChannels from 1 to 65536 with
// each of Ch1 to ChN given once with a finite resolution, SamplingInterval
// a positive number of microseconds.
BrainVisionHeader ParseBrainVisionHeader(const std::string& text);

// The markers of a .vmrk file, in its order: onset at the 0-based sample
// (the file counts from 1), the duration in samples (0 where the file gives
// none), and "type/description" as the description ("Stimulus/S  1").
// Throws RecordingError naming the line when a marker has fewer than four
// fields or a position that is not a whole number from 1 to 2^62.
std::vector<RecordingEvent> ParseBrainVisionMarkers(const std::string& text);

}  // namespace arflow
