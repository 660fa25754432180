#pragma once

// The events of an EDF or BDF file: the annotations of EDF+ and BDF+ (their
// time-stamped annotation lists, TALs, in the "EDF Annotations" channel),
// and the codes of a trigger channel (BDF's "Status").

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/recording.h"

namespace arflow {

struct EdfAnnotation {
  double onset_s = 0;  // from the start of the recording
  double duration_s = 0;
  std::string text;
};

// The annotations in the annotation channel's bytes of one data record
// (record counts from 1, for the messages): each TAL is "+onset", an
// optional "\x15duration", then "\x14" after each annotation, and a NUL;
// the bytes after the last TAL are NULs. TALs without annotations (the
// record's time stamp) give none. Throws RecordingError naming the record
// and the onset or duration that is not a number of seconds.
std::vector<EdfAnnotation> ParseEdfAnnotations(std::string_view bytes, int64_t record);

// An event at each sample where the code changes to another code other than
// 0, described by that code in decimal; a code at the first sample is no
// change. These are the onsets that MNE's find_events reports with
// consecutive=True.
void AppendCodeChanges(const std::vector<int64_t>& codes, std::vector<RecordingEvent>& events);

}  // namespace arflow
