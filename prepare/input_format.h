#pragma once

// Which reader a sample file goes to: the seed's plain text, delimited text
// with channel names, arflow's readers of EDF/BDF and BrainVision, or
// BioSig in a child process.

#include <memory>
#include <string>

#include "toolkit/recording.h"

namespace arflow {

enum class InputFormat { kText, kCsv, kTsv, kEdf, kBrainVision, kBiosig };

// The format that `format` names ("text", "csv", "tsv", "edf" or "bdf",
// "brainvision", or "gdf" or "biosig" for BioSig), or, when it is empty, the
// one the path's extension says: .csv, .tsv, .edf, .bdf, .vhdr, .gdf in any
// case; any other path is plain text. Throws std::invalid_argument for a
// name it doesn't know, and for the extension of a recording format that
// arflow doesn't read (.set, .fif, .mat, .cnt, ...), naming the format and a
// way to one it reads.
InputFormat ChooseInputFormat(const std::string& path, const std::string& format);

// The number of channels a run of a recording takes when no --channels
// chooses (every channel but the trigger channels), from its header line or
// header alone, so that it is quick for a file of any size. Throws
// RecordingError when the file can't be read as that format,
// std::invalid_argument when it holds no channel to take.
int32_t ChannelCountOf(const std::string& path, InputFormat format);

// Opens a recording in a format other than kText; time_column as for
// DelimitedOptions. Throws RecordingError.
std::unique_ptr<RecordingReader> OpenRecording(const std::string& path, InputFormat format,
                                               const std::string& time_column);

}  // namespace arflow
