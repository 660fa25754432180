/*
 * Reads EDF annotation bytes into timed texts and turns a series of trigger codes into events.
 * ParseEdfAnnotations splits the bytes at NUL into groups, each made of an onset, an optional
 * duration after 0x15, and texts separated by 0x14; Seconds checks each number.
 */
#include "toolkit/edf_events.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace arflow {

namespace {

// "+12.5" or "-0.25" for an onset, "3" or "0.5" for a duration.
std::optional<double> Seconds(std::string_view text, bool signed_number) {
  // An onset must carry a sign. The magnitude is parsed unsigned, so "+-3" fails.
  if (signed_number) {
    if (text.empty() || (text.front() != '+' && text.front() != '-')) return std::nullopt;
    const bool negative = text.front() == '-';
    text.remove_prefix(1);
    std::optional<double> magnitude = Seconds(text, false);
    if (magnitude && negative) *magnitude = -*magnitude;
    return magnitude;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars would accept a leading minus, so it is refused here. It never accepts a plus, so a
  // duration such as "+3" fails as well.
  if (text.empty() || text.front() == '-' || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::vector<EdfAnnotation> ParseEdfAnnotations(std::string_view bytes, int64_t record) {
  std::vector<EdfAnnotation> annotations;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\0');
    const std::string_view tal = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    // Runs of NULs, as in padding, are skipped.
    if (tal.empty()) continue;
    const std::size_t first = tal.find('\x14');
    const std::string_view stamp = tal.substr(0, first);
    const std::size_t mark = stamp.find('\x15');
    const std::optional<double> onset = Seconds(stamp.substr(0, mark), true);
    const std::optional<double> duration =
        mark == std::string_view::npos ? std::optional<double>(0) : Seconds(stamp.substr(mark + 1), false);
    // A group with no 0x14 at all is refused even when its onset parses. The message quotes at
    // most 40 bytes of the stamp.
    if (!onset || !duration || first == std::string_view::npos) {
      throw RecordingError("the annotations of data record " + std::to_string(record) + ": \"" +
                           std::string(stamp.substr(0, 40)) +
                           "\" is not an onset in seconds (\"+12.5\"), with or without a duration");
    }
    std::string_view rest = tal.substr(first + 1);
    while (!rest.empty()) {
      const std::size_t next = rest.find('\x14');
      const std::string_view text = rest.substr(0, next);
      // Empty texts are dropped, so a stamp-only group "+0\x14\x14" adds nothing. Each text gets
      // its group's onset and duration.
      if (!text.empty()) annotations.push_back({*onset, *duration, std::string(text)});
      rest.remove_prefix(next == std::string_view::npos ? rest.size() : next + 1);
    }
  }
  return annotations;
}

void AppendCodeChanges(const std::vector<int64_t>& codes, std::vector<RecordingEvent>& events) {
  // An event is added where the code changes to a nonzero value; sample 0 never gives one. Codes
  // 0, 5, 5, 0, 3 give "5" at 1 and "3" at 4.
  for (std::size_t i = 1; i < codes.size(); ++i) {
    if (codes[i] != codes[i - 1] && codes[i] != 0) {
      events.push_back({static_cast<int64_t>(i), 0, std::to_string(codes[i])});
    }
  }
}

}  // namespace arflow
