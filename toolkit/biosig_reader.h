#pragma once

// Biosignal files through BioSig: EDF, EDF+, BDF, BDF+, GDF, BrainVision and
// the other formats BioSig opens. The values are the physical ones (µV and
// so on), the digital values scaled by the header's gains and offsets.
// Annotation channels are left out.
//
// The data records of EDF and BDF files are decoded here, a block of records
// at a time straight into the sample matrix, so that a file of any size is
// read in one pass without a second copy of its samples; BioSig reads the
// header. Other formats are read whole by BioSig and then copied.

#include <memory>
#include <string>

#include "toolkit/recording.h"

namespace arflow {

// Opens path and reads its header. Throws RecordingError when BioSig can't
// open it, or when an EDF or BDF file holds fewer or more data bytes than its
// header promises.
std::unique_ptr<RecordingReader> OpenBiosig(const std::string& path);

}  // namespace arflow
