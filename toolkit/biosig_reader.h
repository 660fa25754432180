#pragma once

// Biosignal files: EDF, EDF+, BDF and BDF+ read here, every other format
// BioSig opens (GDF, BrainVision, ...) through BioSig. The values are the
// physical ones (µV and so on), the digital values scaled by each channel's
// physical and digital range. Annotation channels are left out.
//
// EDF and BDF headers are checked and read by the formats' rules, since
// BioSig 2.5 reads past its buffers on broken ones; their data records are
// decoded a block of records at a time straight into the sample matrix, so
// that a file of any size is read in one pass without a second copy of its
// samples. Other formats are read whole by BioSig and then copied.

#include <memory>
#include <string>

#include "toolkit/recording.h"

namespace arflow {

// Opens path and reads its header. Throws RecordingError when it is broken
// or BioSig can't open it, or when an EDF or BDF file holds fewer or more
// data bytes than its header promises.
std::unique_ptr<RecordingReader> OpenBiosig(const std::string& path);

}  // namespace arflow
