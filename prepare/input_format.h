#pragma once

// Which reader a sample file goes to: the seed's plain text, delimited text
// with channel names, arflow's readers of EDF/BDF and BrainVision, EEGLAB
// sets through matio, or BioSig; the last two in a child process.

#include <memory>
#include <string>

#include "toolkit/recording.h"

namespace arflow {

enum class InputFormat { kText, kCsv, kTsv, kEdf, kBrainVision, kEeglab, kBiosig };

// The format that `format` names ("text", "csv", "tsv", "edf" or "bdf",
// "brainvision", "eeglab", or "gdf" or "biosig" for BioSig), or, when it is
// empty, the one the path's extension says: .csv, .tsv, .edf, .bdf, .vhdr,
// .set, .gdf in any case; any other path is plain text. Throws
// std::invalid_argument for a name it doesn't know, and for the extension of
// a recording format that arflow doesn't read (.fif, .mat, .cnt, ...) or of
// a file that belongs to another (.fdt, .eeg, .vmrk), naming the format and
// a way to one it reads.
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

// An epoched recording (one whose header has trial_lengths) is a set of
// trials of one pooled fit, and so is taken whole: a part of it would cut
// its trials. Throws std::invalid_argument when `samples` (those asked
// for from its first, `first`) are not all of it, "the recording holds 3
// epochs of 50 samples each, which are fitted whole, one trial after
// another: leave out --start and --duration and take all 150 samples".
// Does nothing for a continuous one.
void CheckEpochsWhole(const RecordingHeader& header, int64_t first, int64_t samples);

}  // namespace arflow
