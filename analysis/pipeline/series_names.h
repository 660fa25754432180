#pragma once

// A series in a message by its number and its channel's name, where the
// front end knows the name: "series 11 (sine 50 Hz)". The fit and its
// checks know the series by number only; the pipeline, which knows the
// channels, names them in what it passes on.

#include <cstdint>
#include <string>
#include <vector>

namespace arflow {

// "series 11 (sine 50 Hz)"; "series 11" where channels gives series 11
// (counted from 1) no name, or the name is the number itself (as the
// default names "1", "2", ... of Python's Recording are).
std::string SeriesText(int32_t series, const std::vector<std::string>& channels);

// The message with each "series N" in it as SeriesText gives it:
// "series 11 is constant" becomes "series 11 (sine 50 Hz) is constant". A
// number already followed by its name is left as it is.
std::string WithChannelNames(const std::string& message, const std::vector<std::string>& channels);

// Inside a catch block: throws the exception being handled again, with the
// channels' names in its message where it names series (a SweepFailure, a
// ModelRefusal, a std::invalid_argument), or unchanged.
[[noreturn]] void RethrowWithChannelNames(const std::vector<std::string>& channels);

}  // namespace arflow
