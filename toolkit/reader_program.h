#pragma once

// The formats whose readers run in arflow-reader (reader/main.cpp), away
// from arflow's process (child_reader.h says why): GDF and the rest through
// BioSig (biosig_reader.h), EEGLAB sets through matio (eeglab_reader.h).

#include <chrono>
#include <memory>
#include <string>

#include "toolkit/child_reader.h"
#include "toolkit/recording.h"

namespace arflow {

// The program's first argument, which names the reader it runs: "biosig
// PATH" or "eeglab PATH".
inline constexpr const char* kBiosigReaderArgument = "biosig";
inline constexpr const char* kEeglabReaderArgument = "eeglab";

// Where arflow-reader is: in libexec/arflow beside the bin/ of an installed
// program, or else where the build put it.
std::string ReaderProgramPath();

// Opens path through BioSig in arflow-reader; reader_name names it in the
// messages ("GDF", "BioSig"). Throws RecordingError when BioSig can't open
// the file, ReaderFailure when the reader crashes or hangs.
std::unique_ptr<RecordingReader> OpenBiosig(const std::string& path, const std::string& reader_name);

// Opens the EEGLAB set at path in arflow-reader and reads its header.
// Throws RecordingError naming the field or the file at fault, ReaderFailure
// when matio crashes or hangs (time_limit as for OpenInChildProcess).
std::unique_ptr<RecordingReader> OpenEeglab(const std::string& path,
                                            std::chrono::milliseconds time_limit = kChildReaderTimeLimit);

}  // namespace arflow
