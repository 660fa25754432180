/*
 * Turns the epoch options into sample counts and cuts trials out of a block of samples already
 * read. EpochSpanOf parses --tmin and --tmax through OffsetOf into a start offset and an inclusive
 * length, and EpochDescriptions splits the --epochs list. CutEpochs then takes the events whose
 * description was asked for, sorts their onsets, drops the trials that fall outside X, and copies
 * the rest one after another into one matrix. LeftOutTrialsNote reports the dropped count that
 * CutEpochs leaves in its result. Every refusal is a std::invalid_argument whose message says what
 * to change.
 */
#include "prepare/epochs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>

namespace arflow {

namespace {

// Only spaces are trimmed, at both ends; tabs and other whitespace stay and then make the number
// fail to parse.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A time as samples from the onset: "-51s" as it stands, seconds rounded as
// Python's round() rounds, half to even, which nearbyint does in the
// default rounding mode.
int64_t OffsetOf(const std::string& option, const std::string& text, std::optional<double> rate) {
  const std::string_view trimmed = Trim(text);
  const auto refuse = [&](const std::string& why) {
    throw std::invalid_argument(option + " \"" + text + "\": " + why);
  };
  if (trimmed.ends_with('s')) {
    int64_t samples = 0;
    const std::string_view digits = trimmed.substr(0, trimmed.size() - 1);
    // from_chars takes no leading '+', so "+51s" is refused, and "1.5s" is refused because parsing
    // stops at the '.'.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), samples);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
      refuse("a count of samples is a whole number, as in \"-51s\"");
    }
    // A count of samples needs no rate, so it works for files that state none.
    return samples;
  }
  double seconds = 0;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), seconds);
  // from_chars accepts "inf" and "nan", so isfinite is what refuses them.
  if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size() || !std::isfinite(seconds)) {
    refuse("give seconds from the event, as \"-0.2\", or samples, as \"-51s\"");
  }
  if (!rate) refuse("the file states no sampling rate, so give samples, as \"-51s\"");
  // -0.2 s at 256 Hz is -51.2 samples, giving -51; 0.5 s at 5 Hz is exactly 2.5, which rounds to
  // even, 2, not 3.
  const double samples = std::nearbyint(seconds * *rate);
  // The bound keeps the value well inside int64_t, so the cast below is defined and later sums of
  // offsets and onsets have room.
  if (std::fabs(samples) > 4e18) refuse("that is far beyond the recording");
  return static_cast<int64_t>(samples);
}

}  // namespace

EpochSpan EpochSpanOf(const std::string& tmin, const std::string& tmax, std::optional<double> rate) {
  const int64_t first = OffsetOf("--tmin", tmin, rate);
  const int64_t last = OffsetOf("--tmax", tmax, rate);
  // Equal ends are allowed and give a trial of one sample.
  if (last < first) {
    throw std::invalid_argument("--tmax " + tmax + " comes before --tmin " + tmin + ": a trial ends after it starts");
  }
  // Both ends count: -51 to 128 gives offset -51 and length 180.
  return {first, last - first + 1};
}

std::vector<std::string> EpochDescriptions(const std::string& list) {
  std::vector<std::string> descriptions;
  std::size_t start = 0;
  // With <=, the text after the last comma is still read; an empty list, a trailing comma or
  // "a,,b" yields an empty item, which is refused.
  while (start <= list.size()) {
    // find gives npos when no comma is left; clamping it to the size takes the rest of the list
    // and then sets start past the end, ending the loop.
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string name(Trim(std::string_view(list).substr(start, comma - start)));
    start = comma + 1;
    if (name.empty()) throw std::invalid_argument("--epochs \"" + list + "\": an event description is empty");
    // A repeated description is kept once, where it first appears.
    if (std::find(descriptions.begin(), descriptions.end(), name) == descriptions.end()) descriptions.push_back(name);
  }
  return descriptions;
}

CutTrials CutEpochs(const Matrix& X, int64_t first_sample, const std::vector<RecordingEvent>& events,
                    const std::vector<std::string>& descriptions, const EpochSpan& span,
                    const SpanSettingNames& names) {
  std::vector<int64_t> onsets;
  for (const RecordingEvent& event : events) {
    if (std::find(descriptions.begin(), descriptions.end(), event.description) != descriptions.end()) {
      onsets.push_back(event.onset);
    }
  }
  if (onsets.empty()) {
    std::string known;
    // Lists every description EventCounts reports, so the message shows what the user could have
    // asked for.
    for (const auto& [description, count] : EventCounts(events)) known += (known.empty() ? "" : ", ") + description;
    throw std::invalid_argument("no event is described as " + descriptions.front() +
                                (descriptions.size() > 1 ? " or the others asked for" : "") +
                                (known.empty() ? ": the recording has no events" : "; its events are " + known));
  }
  // A stable sort keeps the file's order for events that share an onset.
  std::stable_sort(onsets.begin(), onsets.end());
  CutTrials cut;
  std::vector<int64_t> starts;  // 1-based rows of X
  for (int64_t onset : onsets) {
    // Row 1 of X holds first_sample, so an onset maps to row onset - first_sample + 1, shifted by
    // the offset: first_sample 1000, onset 1200 and offset -51 give row 150.
    const int64_t start = onset + span.offset - first_sample + 1;
    // A trial that is only partly inside X is dropped whole and counted; with row 150 and length
    // 180 it needs rows up to 329.
    if (start < 1 || start + span.length - 1 > X.NR) {
      ++cut.trials.dropped;
      continue;
    }
    starts.push_back(start);
    cut.onsets.push_back(onset);
  }
  if (starts.empty()) {
    throw std::invalid_argument("each of the " + std::to_string(onsets.size()) +
                                " trials leaves the samples read: choose " + names.tmin + " and " + names.tmax +
                                " within the recording");
  }
  const int64_t rows = static_cast<int64_t>(starts.size()) * span.length;
  // The row count of a Matrix is an int32_t.
  if (rows > INT32_MAX) throw std::invalid_argument("the trials hold more samples than one run takes (2147483647)");
  Create1(static_cast<int32_t>(rows), X.NC, cut.samples);
  int32_t row = 1;
  for (int64_t start : starts) {
    // row runs on across trials, so trial k fills rows (k-1)*length+1 to k*length.
    for (int64_t t = 0; t < span.length; ++t, ++row)
      std::copy_n(X[static_cast<int32_t>(start + t)].data(), X.NC, cut.samples[row].data());
    cut.trials.lengths.push_back(span.length);
  }
  return cut;
}

std::string LeftOutTrialsNote(const Trials& trials) {
  if (trials.dropped == 0) return "";
  // The total is the trials kept plus those dropped.
  return std::to_string(trials.dropped) + " of the " +
         std::to_string(trials.dropped + static_cast<int64_t>(trials.lengths.size())) +
         " trials leave the recording and are left out";
}

}  // namespace arflow
