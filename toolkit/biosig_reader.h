#pragma once

// The biosignal formats that arflow has no reader of its own for (GDF and
// whatever else BioSig opens), read by BioSig in a child process: BioSig's
// readers of these formats don't survive every file (an integer division by
// zero inside sopen, reads past their buffers), so none of its code runs in
// arflow's process. The values are the physical ones, read whole by BioSig
// and sent over. Annotation channels are left out. The events are BioSig's
// event table (GDF's own): position, duration and type code, described by
// the text of a free-text code, or else by the code in decimal as MNE
// describes GDF events.

#include <memory>
#include <string>

#include "toolkit/recording.h"

namespace arflow {

// Opens path through BioSig in a child process (see child_reader.h);
// reader_name names it in the messages ("GDF", "BioSig"). Throws
// RecordingError when BioSig can't open the file, ReaderFailure when the
// child crashes or hangs.
std::unique_ptr<RecordingReader> OpenBiosig(const std::string& path, const std::string& reader_name);

}  // namespace arflow
