#pragma once

// The biosignal formats that arflow has no reader of its own for (GDF and
// whatever else BioSig opens), read by BioSig in arflow-reader only (reader_program.h): BioSig's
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

// Opens path through BioSig, loading BioSig first. Throws RecordingError
// when BioSig can't be loaded or can't open the file.
std::unique_ptr<RecordingReader> OpenBiosigInThisProcess(const std::string& path);

}  // namespace arflow
