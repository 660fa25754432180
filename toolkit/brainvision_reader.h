#pragma once

// BrainVision recordings, read by arflow itself: the header (.vhdr) and the
// marker file it names, parsed as brainvision_header.h says, and the binary
// data file beside them. The values are the digital ones times each
// channel's resolution, in the channel's unit as the header gives it; the
// markers are the recording's events.

#include <memory>
#include <string>

#include "toolkit/recording.h"

namespace arflow {

// Opens the header at path, its marker file and its data file, whose size
// must be a whole number of samples of every channel. Throws RecordingError
// naming the file at fault when it is not the header; a sample that is not
// finite is refused when it is read.
std::unique_ptr<RecordingReader> OpenBrainVision(const std::string& path);

}  // namespace arflow
