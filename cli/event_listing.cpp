/*
 * Prints a recording's events as a tab-separated table in seconds, then the count of each
 * description; any failure, from a missing file to plain-text input, goes to err as one line and
 * returns false.
 */
#include "cli/event_listing.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <filesystem>
#include <optional>

#include "prepare/input_format.h"

namespace arflow {

namespace {

// The shortest text that reads back as the same double.
std::string Shortest(double value) {
  char text[32];
  // Without a format, to_chars writes the shortest text that reads back as the same value, and 32
  // chars hold any double; the text isn't null-terminated, so the string is built from the range.
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

}  // namespace

bool ListEvents(const CliOptions& options, const std::string& file, std::ostream& out, std::ostream& err) {
  try {
    if (!std::filesystem::exists(file)) throw RecordingError("no such file");
    const InputFormat format = ChooseInputFormat(file, options.format);
    if (format == InputFormat::kText) throw RecordingError("plain text holds no events");
    const auto reader = OpenRecording(file, format, options.time_column);
    const RecordingHeader& header = reader->header();
    double rate = 0;
    // A channel with no stated rate counts as 0, so rate ends as the largest stated one.
    for (const ChannelHeader& channel : header.channels) rate = std::max(rate, channel.rate_hz.value_or(0));
    // Without events no rate is needed; !(rate > 0) also catches NaN.
    if (!(rate > 0) && !header.events.empty()) throw RecordingError("the file states no sampling rate");
    out << "# " << file << "\nonset_s\tduration_s\tdescription\n";
    for (const RecordingEvent& event : header.events) {
      out << Shortest(static_cast<double>(event.onset) / rate) << '\t'
          << Shortest(static_cast<double>(event.duration) / rate) << '\t' << event.description << '\n';
    }
    out << "description\tcount\n";
    for (const auto& [description, count] : EventCounts(header.events)) out << description << '\t' << count << '\n';
    return true;
  } catch (const std::exception& error) {
    err << file << ": " << error.what() << '\n';
  }
  return false;
}

}  // namespace arflow
