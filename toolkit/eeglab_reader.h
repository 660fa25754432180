#pragma once

// EEGLAB sets: a MATLAB file (.set) of EEGLAB's EEG structure, read through
// matio, with the samples inside it or in a float32 file beside it (.fdt).
// matio reads MATLAB's v5 format (saved with -v6 or -v7) and v7.3 (HDF5),
// but doesn't survive every file: a broken one makes it ask for gigabytes
// or leave memory behind (seen under the fuzz target), and HDF5 may do
// worse. So, as BioSig, it runs in arflow-reader only (reader_program.h).
//
// Both of EEGLAB's layouts are read: the fields inside a variable EEG, and
// each field a variable of its own (as EEGLAB 2021 saves them). What is
// taken from them:
// - nbchan, pnts, trials (1 when absent) and srate;
// - data: numbers nbchan x pnts, or nbchan x pnts x trials for an epoched
//   set, in µV as EEGLAB keeps them; or the name of the .fdt file, which
//   holds the same numbers as little-endian float32 in MATLAB's order (every
//   channel of a sample, then the next sample, trial after trial). As MNE,
//   a name that isn't beside the set falls back to the set's own name with
//   .fdt;
// - chanlocs: each channel's labels and type (EEG, EOG, ECG, EMG, STIM,
//   MISC in any case; another or none gives the type by ChannelTypeOf, in
//   µV). A set without chanlocs names its channels "EEG 000", "EEG 001",
//   ... as MNE does;
// - event: each event's type (its text, or a numeric type as Python prints
//   it, "7.0" for a double, as MNE's descriptions are), its latency and its
//   duration, in samples from 1 at the first sample. As MNE's
//   read_raw_eeglab, the onset is latency - 1, and a fractional one is
//   rounded to the nearest sample (half to even, as numpy's round in MNE's
//   events_from_annotations); so is the duration, 0 where it is empty.
// The samples of an epoched set are its trials one after another, and its
// header's trial_lengths say where each begins.

#include <memory>
#include <string>

#include "toolkit/recording.h"

namespace arflow {

// Opens the set at path and reads its header, after capping the process's
// data memory for the file's size (setrlimit: what the process holds, 256
// MiB more, and 32 bytes per byte of the file). Throws RecordingError naming
// the field or the file at fault.
std::unique_ptr<RecordingReader> OpenEeglabInThisProcess(const std::string& path);

}  // namespace arflow
