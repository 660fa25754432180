#pragma once

// Trials cut from a recording's events, as MNE's Epochs cut them: for each
// event of the descriptions asked for, the samples from round(tmin sfreq) to
// round(tmax sfreq) around its onset, both ends included, Python's rounding
// (half to even); a trial whose span leaves the samples read is left out.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/exact/trials.h"
#include "toolkit/containers.h"
#include "toolkit/recording.h"

namespace arflow {

// Where each trial starts relative to its event's onset, and its length, in
// samples.
struct EpochSpan {
  int64_t offset = 0;
  int64_t length = 0;
};

// The span of "--tmin" and "--tmax": seconds at `rate` (as MNE: offset
// round(tmin rate), length round(tmax rate) - round(tmin rate) + 1), or
// samples with an "s" suffix ("-51s", "128s"). Throws std::invalid_argument
// for a text that is neither, seconds without a rate, or tmax before tmin.
EpochSpan EpochSpanOf(const std::string& tmin, const std::string& tmax, std::optional<double> rate);

// The descriptions of "--epochs", comma-separated, each once.
std::vector<std::string> EpochDescriptions(const std::string& list);

struct CutTrials {
  Matrix samples;       // the trials one after another
  Trials trials;        // their lengths, and the count left out
  std::vector<int64_t> onsets;  // the event of each trial, 0-based from the recording's first sample
};

// How a refusal names the settings of the span's two ends, where they are
// set: the command line's options, the window's fields.
struct SpanSettingNames {
  std::string tmin;
  std::string tmax;
};
inline const SpanSettingNames kCommandLineSpanNames{"--tmin", "--tmax"};

// The trials of X, the samples first_sample.. of a recording (0-based), at
// the events of `descriptions`, in the order of their onsets (the order of
// the file where two share one). Throws std::invalid_argument when no event
// has such a description (naming those the recording has) or every trial
// leaves the samples (naming the span's settings by `names`).
CutTrials CutEpochs(const Matrix& X, int64_t first_sample, const std::vector<RecordingEvent>& events,
                    const std::vector<std::string>& descriptions, const EpochSpan& span,
                    const SpanSettingNames& names);

// The note of the trials cut whose span left the recording: "3 of the 40
// trials leave the recording and are left out", or empty when none did.
std::string LeftOutTrialsNote(const Trials& trials);

}  // namespace arflow
