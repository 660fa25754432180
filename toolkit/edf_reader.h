#pragma once

// EDF, EDF+, BDF and BDF+ files, read by arflow itself. The header is checked
// by the formats' rules before any field is used, and the data records are
// decoded a block of records at a time straight into the sample matrix, so
// that a file of any size is read in one pass without a second copy of its
// samples. The values are the physical ones (µV and so on), the digital
// values scaled by each channel's physical and digital range. Annotation
// channels are left out.

#include <memory>
#include <string>

#include "toolkit/recording.h"

namespace arflow {

// Opens path and reads its header. Throws RecordingError when the file has
// neither format's mark, when its header is broken, or when it holds fewer
// or more data bytes than its header promises.
std::unique_ptr<RecordingReader> OpenEdf(const std::string& path);

}  // namespace arflow
