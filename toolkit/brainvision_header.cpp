/*
 * Parses the text of a BrainVision header and of its marker file. LinesOf checks the first line
 * against the expected file kind, drops comments and blank lines, and tags each key=value line
 * with its uppercased section and key. IsLatin1 then decides whether names are converted from
 * Latin-1 to UTF-8. ParseBrainVisionHeader first collects pointers to the lines it needs, then
 * checks them in a fixed order, so the first problem found is the one reported.
 * ParseBrainVisionMarkers turns each Mk line into an event with an onset counted from 0. Every
 * refusal is a RecordingError that names the line or the missing key.
 */
#include "toolkit/brainvision_header.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace arflow {

namespace {

// Positions and sizes of markers stay far from int64_t's end, so that an
// onset plus a duration can't overflow.
constexpr int64_t kLargestPosition = int64_t{1} << 62;
// This bounds the channel count before header.channels is resized to it.
constexpr int64_t kMostChannels = 65536;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

std::string Uppercase(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  return upper;
}

// The whole text must be a number: from_chars rejects a leading '+' or space, and an overflow
// comes back as an error, not a clamped value.
std::optional<int64_t> WholeNumber(std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// from_chars also parses "inf" and "nan", so the isfinite test is what refuses them.
std::optional<double> Decimal(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// The lead byte gives the sequence length, for example 110xxxxx means 2 bytes. Each following byte
// must have the form 10xxxxxx, and a sequence cut off by the end of the text fails.
bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
    }
    i += length;
  }
  return true;
}

// Each Latin-1 byte is one code point, so a byte of 0x80 or above becomes two UTF-8 bytes: 0xE9
// gives 0xC3 0xA9.
std::string Latin1ToUtf8(std::string_view text) {
  std::string utf8;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xc0 | byte >> 6);
      utf8 += static_cast<char>(0x80 | (byte & 0x3f));
    }
  }
  return utf8;
}

// The lines of an INI-like text, with their numbers and the section each
// lies in; comments and blank lines left out.
struct Line {
  // This counts every physical line of the file, the first line, comments and blank lines
  // included, so error messages match what an editor shows.
  int64_t number = 0;
  std::string section;  // uppercase, without its brackets
  std::string key;      // uppercase
  std::string value;
  // The whole trimmed line, key and value together.
  std::string text;
};

std::vector<Line> LinesOf(const std::string& text, const std::string& file_kind) {
  std::vector<Line> lines;
  std::string section;
  int64_t number = 0;
  std::string_view rest = text;
  // A byte-order mark may open a UTF-8 file.
  if (rest.starts_with("\xef\xbb\xbf")) rest.remove_prefix(3);
  bool first = true;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    // Lines are split on '\n' only. Trim then removes a trailing '\r', so CRLF files read the same
    // as LF files.
    const std::string_view raw = Trim(rest.substr(0, end));
    // When no newline is left, the rest of the text is the last line.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    ++number;
    // The first line is compared with spaces removed and in uppercase, so "Brain Vision Data
    // Exchange Header File Version 1.0" becomes "BRAINVISIONDATAEXCHANGEHEADERFILE..." and
    // contains "HEADERFILE". A blank first line is refused here too.
    if (first) {
      std::string squeezed;
      for (const char c : raw) {
        if (c != ' ') squeezed += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      if (!squeezed.starts_with("BRAINVISION") || squeezed.find(file_kind + "FILE") == std::string::npos) {
        throw RecordingError("line 1: \"" + std::string(raw.substr(0, 80)) + "\" is not the first line of a " +
                             "BrainVision " + (file_kind == "HEADER" ? "header" : "marker file") +
                             " (\"Brain Vision Data Exchange " + (file_kind == "HEADER" ? "Header" : "Marker") +
                             " File Version 1.0\")");
      }
      first = false;
      continue;
    }
    if (raw.empty() || raw.front() == ';') continue;
    // The section runs from the '[' to the first ']', or to the end of the line when there is no
    // ']'. It applies to every following line until the next section.
    if (raw.front() == '[') {
      const std::size_t close = raw.find(']');
      section = Uppercase(Trim(raw.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
      continue;
    }
    const std::size_t equals = raw.find('=');
    // A line with no '=' that is neither a section nor a comment is ignored, not refused.
    if (equals == std::string_view::npos) continue;
    // Keys are uppercased so they can be matched without regard to case. The value keeps its case
    // for names and units.
    lines.push_back({number, section, Uppercase(Trim(raw.substr(0, equals))), std::string(Trim(raw.substr(equals + 1))),
                     std::string(raw)});
  }
  // This happens when the text is empty or holds only a byte-order mark, so no first line was ever
  // checked.
  if (first) throw RecordingError("the file is empty, not a BrainVision " + std::string(file_kind == "HEADER" ? "header" : "marker file"));
  return lines;
}

[[noreturn]] void RefuseLine(const Line& line, const std::string& why) {
  // The value is cut to 80 characters so that a long line can't flood the message.
  throw RecordingError("line " + std::to_string(line.number) + ": " + line.key + " \"" + line.value.substr(0, 80) +
                       "\" " + why);
}

[[noreturn]] void RefuseMissing(const std::string& key, const std::string& section) {
  throw RecordingError("the header gives no " + key + " in its [" + section + "] section");
}

// "Ch12" is 12; nothing for a key of any other form.
std::optional<int64_t> NumberAfter(const std::string& key, std::string_view prefix) {
  // Keys are stored in uppercase, so prefixes are given in uppercase too. "CHX" or "CH" alone
  // yields nothing, because WholeNumber refuses the rest.
  if (!key.starts_with(prefix)) return std::nullopt;
  return WholeNumber(std::string_view(key).substr(prefix.size()));
}

// The fields of a line of channels or markers: commas separate them, and
// "\1" stands for a comma within one.
std::vector<std::string> FieldsOf(const std::string& value, bool latin1) {
  std::vector<std::string> fields;
  std::string_view rest = value;
  for (;;) {
    const std::size_t comma = rest.find(',');
    const std::string_view escaped = rest.substr(0, comma);
    std::string field;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
      // Only the pair backslash-one becomes a comma; any other backslash is kept as written.
      const bool comma_code = escaped[i] == '\\' && i + 1 < escaped.size() && escaped[i + 1] == '1';
      field += comma_code ? ',' : escaped[i];
      if (comma_code) ++i;
    }
    fields.push_back(latin1 ? Latin1ToUtf8(field) : field);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return fields;
}

// The names of a file in an ANSI codepage come in Latin-1, as the
// recorders write them; a file that says nothing is read as UTF-8 where it
// is valid UTF-8.
bool IsLatin1(const std::string& text, const std::vector<Line>& lines) {
  // The first CodePage line in Common Infos decides, and any value other than UTF-8 counts as
  // Latin-1.
  for (const Line& line : lines) {
    if (line.section == "COMMON INFOS" && line.key == "CODEPAGE") return Uppercase(line.value) != "UTF-8";
  }
  // With no CodePage line, a text that is not valid UTF-8 is taken as Latin-1.
  return !IsUtf8(text);
}

}  // namespace

int BytesPerSample(BrainVisionBinary binary) {
  // kInt32 and kFloat32 both take 4 bytes per sample.
  return binary == BrainVisionBinary::kInt16 ? 2 : 4;
}

BrainVisionHeader ParseBrainVisionHeader(const std::string& text) {
  const std::vector<Line> lines = LinesOf(text, "HEADER");
  const bool latin1 = IsLatin1(text, lines);
  BrainVisionHeader header;
  // These point into lines, which outlives them. A key that is given twice is taken from its last
  // line.
  const Line* data_format = nullptr;
  const Line* orientation = nullptr;
  const Line* binary = nullptr;
  const Line* channel_count = nullptr;
  const Line* interval = nullptr;
  std::vector<const Line*> channels;
  for (const Line& line : lines) {
    if (line.section == "COMMON INFOS") {
      if (line.key == "DATAFILE") header.data_file = latin1 ? Latin1ToUtf8(line.value) : line.value;
      if (line.key == "MARKERFILE") header.marker_file = latin1 ? Latin1ToUtf8(line.value) : line.value;
      if (line.key == "DATAFORMAT") data_format = &line;
      if (line.key == "DATAORIENTATION") orientation = &line;
      if (line.key == "NUMBEROFCHANNELS") channel_count = &line;
      if (line.key == "SAMPLINGINTERVAL") interval = &line;
      // DataType is optional, but when present it must be TIMEDOMAIN.
      if (line.key == "DATATYPE" && Uppercase(line.value) != "TIMEDOMAIN") {
        RefuseLine(line, "is not TIMEDOMAIN: arflow reads recordings of samples in time");
      }
    } else if (line.section == "BINARY INFOS") {
      if (line.key == "BINARYFORMAT") binary = &line;
      // An absent USEBIGENDIANORDER line means little-endian, and any value other than NO is
      // refused.
      if (line.key == "USEBIGENDIANORDER" && Uppercase(line.value) != "NO") {
        RefuseLine(line, "asks for big-endian numbers, which arflow doesn't read; export the data little-endian");
      }
    } else if (line.section == "CHANNEL INFOS") {
      // Only keys of the form CH followed by a number are kept for the channel pass below.
      if (NumberAfter(line.key, "CH")) channels.push_back(&line);
    }
  }
  if (header.data_file.empty()) RefuseMissing("DataFile", "Common Infos");
  if (!data_format) RefuseMissing("DataFormat", "Common Infos");
  if (Uppercase(data_format->value) != "BINARY") {
    RefuseLine(*data_format, "is not BINARY: arflow reads binary BrainVision data; export the recording as binary");
  }
  if (!orientation) RefuseMissing("DataOrientation", "Common Infos");
  const std::string direction = Uppercase(orientation->value);
  if (direction == "MULTIPLEXED") {
    header.orientation = BrainVisionOrientation::kMultiplexed;
  } else if (direction == "VECTORIZED") {
    header.orientation = BrainVisionOrientation::kVectorized;
  } else {
    RefuseLine(*orientation, "is neither MULTIPLEXED nor VECTORIZED");
  }
  if (!binary) RefuseMissing("BinaryFormat", "Binary Infos");
  const std::string numbers = Uppercase(binary->value);
  if (numbers == "INT_16") {
    header.binary = BrainVisionBinary::kInt16;
  } else if (numbers == "INT_32") {
    header.binary = BrainVisionBinary::kInt32;
  } else if (numbers == "IEEE_FLOAT_32") {
    header.binary = BrainVisionBinary::kFloat32;
  } else {
    RefuseLine(*binary, "is not one that arflow reads: INT_16, INT_32 or IEEE_FLOAT_32; export the recording in one "
                        "of them");
  }
  if (!interval) RefuseMissing("SamplingInterval", "Common Infos");
  const std::optional<double> microseconds = Decimal(interval->value);
  // Zero and negative intervals are refused; NaN and infinity were already refused by Decimal.
  if (!microseconds || !(*microseconds > 0)) RefuseLine(*interval, "is not a positive number of microseconds");
  header.sampling_interval_us = *microseconds;
  if (!channel_count) RefuseMissing("NumberOfChannels", "Common Infos");
  const std::optional<int64_t> count = WholeNumber(channel_count->value);
  // For example, "0", "-3", "70000" and "8 " (trailing space inside the value is trimmed first,
  // but "8x" is not) are all refused.
  if (!count || *count < 1 || *count > kMostChannels) {
    RefuseLine(*channel_count, "is not a whole number from 1 to " + std::to_string(kMostChannels));
  }

  header.channels.resize(static_cast<std::size_t>(*count));
  // Marks which channel numbers have appeared, so that gaps and repeats can be found.
  std::vector<bool> given(header.channels.size(), false);
  for (const Line* line : channels) {
    // The dereference is safe because only keys that NumberAfter accepted were put in channels.
    const int64_t number = *NumberAfter(line->key, "CH");
    if (number < 1 || number > *count) {
      RefuseLine(*line, "is a channel beyond the " + std::to_string(*count) + " that NumberOfChannels gives");
    }
    if (given[number - 1]) RefuseLine(*line, "gives channel " + std::to_string(number) + " a second time");
    given[number - 1] = true;
    const std::vector<std::string> fields = FieldsOf(line->value, latin1);
    BrainVisionChannel& channel = header.channels[number - 1];
    channel.name = fields[0];
    if (channel.name.empty()) RefuseLine(*line, "gives the channel no name");
    // An empty resolution is one step per unit, and an empty unit the
    // format's default, microvolts.
    if (fields.size() > 2 && !Trim(fields[2]).empty()) {
      // A negative resolution is accepted; only zero, non-numbers and non-finite values are
      // refused.
      const std::optional<double> resolution = Decimal(Trim(fields[2]));
      if (!resolution || *resolution == 0) {
        RefuseLine(*line, "has the resolution \"" + fields[2] + "\", which is not a finite number other than 0");
      }
      channel.resolution = *resolution;
    }
    // Text after a fourth comma is ignored.
    channel.unit = fields.size() > 3 && !Trim(fields[3]).empty() ? std::string(Trim(fields[3])) : "µV";
  }
  const auto absent = std::find(given.begin(), given.end(), false);
  // Only the lowest missing channel number is reported.
  if (absent != given.end()) {
    throw RecordingError("the header's [Channel Infos] give no Ch" + std::to_string(absent - given.begin() + 1) +
                         ", although NumberOfChannels is " + std::to_string(*count));
  }
  return header;
}

std::vector<RecordingEvent> ParseBrainVisionMarkers(const std::string& text) {
  const std::vector<Line> lines = LinesOf(text, "MARKER");
  const bool latin1 = IsLatin1(text, lines);
  std::vector<RecordingEvent> events;
  for (const Line& line : lines) {
    // Lines outside Marker Infos, and keys that are not Mk followed by a number, are skipped. Mk
    // numbers are neither checked for repeats nor sorted, so the events keep the file's order.
    if (line.section != "MARKER INFOS" || !NumberAfter(line.key, "MK")) continue;
    const std::vector<std::string> fields = FieldsOf(line.value, latin1);
    if (fields.size() < 4) {
      RefuseLine(line, "has fewer than the four fields of a marker: type, description, position and size");
    }
    const std::optional<int64_t> position = WholeNumber(Trim(fields[2]));
    // Positions start at 1. The upper bound keeps an onset plus a duration within int64_t.
    if (!position || *position < 1 || *position > kLargestPosition) {
      RefuseLine(line, "has the position \"" + fields[2] + "\", which is not a whole number of at least 1");
    }
    const std::optional<int64_t> size = WholeNumber(Trim(fields[3]));
    // A size that is missing, malformed, negative or too large becomes a duration of 0 instead of
    // refusing the marker.
    const int64_t duration = size && *size >= 0 && *size <= kLargestPosition ? *size : 0;
    // The onset is counted from 0. The description joins type and description with a slash, so
    // type "A" and description "B" give "A/B".
    events.push_back({*position - 1, duration, fields[0] + "/" + fields[1]});
  }
  return events;
}

}  // namespace arflow
