#pragma once

// A recording as its readers describe it: named channels, each with its rate
// and length, and what a run takes from it. Indices here are 0-based, as the
// channels are counted in the file; the sample matrix the readers fill keeps
// the toolkit's 1-based rows and columns.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/containers.h"

namespace arflow {

// A file that can't be read as the recording it claims to be. The message
// says what is wrong and where, without the path: the front end names the file.
class RecordingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ChannelHeader {
  std::string name;
  std::optional<double> rate_hz;  // empty when the file doesn't say
  int64_t samples = 0;
  std::string unit;  // the physical unit, as the file spells it ("uV", "µV"); empty when it says none
  std::string type = "misc";  // as ChannelTypeOf (channel_type.h) gives it
};

// A marker of the recording: a stimulus, a response, an annotation.
struct RecordingEvent {
  int64_t onset = 0;     // the 0-based sample where it begins
  int64_t duration = 0;  // in samples; 0 for a moment
  std::string description;
};

// The number of events of each description.
inline std::map<std::string, int64_t> EventCounts(const std::vector<RecordingEvent>& events) {
  std::map<std::string, int64_t> counts;
  for (const RecordingEvent& event : events) ++counts[event.description];
  return counts;
}

struct RecordingHeader {
  std::string format;  // "edf", "bdf", "gdf", "brainvision", "eeglab", "csv", "tsv", ...
  std::vector<ChannelHeader> channels;  // annotation channels left out
  std::vector<RecordingEvent> events;   // in the order of the file
  // The trials of an epoched file (an EEGLAB set of epochs), one after
  // another in the samples: the length of each in samples. Empty for a
  // continuous file.
  std::vector<int64_t> trial_lengths;
};

// The part of a recording that one run reads: channels in series order and a
// window of samples.
struct RecordingSelection {
  std::vector<int32_t> channels;
  int64_t first = 0;
  int64_t count = 0;
};

// An opened recording. Read creates X with count rows and one column per
// selected channel (X must be empty) and fills it in one pass over the
// file; it throws RecordingError when the file is shorter than its header
// says or holds a value that is not finite, and then X may hold part of the
// samples, for the caller to release. The selection must lie within the
// header's channels and samples.
class RecordingReader {
 public:
  virtual ~RecordingReader() = default;
  virtual const RecordingHeader& header() const = 0;
  virtual void Read(const RecordingSelection& selection, Matrix& X) = 0;
};

}  // namespace arflow

namespace arflow {

// Where a run's samples came from, for its record: the file's format, the
// channels in series order (empty for plain text, which names none) with
// their units and types, the rate when the file states one, and the window
// of samples taken.
struct SampleSource {
  std::string format = "text";
  std::vector<std::string> channels;
  std::optional<double> sampling_rate_hz;
  int64_t first_sample = 0;  // 0-based
  int64_t samples = 0;
  // One for each channel, or empty as channels is: the physical unit as the
  // file spells it (empty where it says none) and the type (ChannelTypeOf).
  std::vector<std::string> units;
  std::vector<std::string> types;
  // The channels left out by default, as "Status (trigger channel)".
  std::vector<std::string> left_out;
  // The recording's events that begin inside the window, counted by
  // description.
  std::map<std::string, int64_t> event_counts;
  // An epoched recording's trials, one after another in the samples, as
  // RecordingHeader::trial_lengths; empty for a continuous one.
  std::vector<int64_t> trial_lengths;
};

}  // namespace arflow
