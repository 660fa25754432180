/*
 * Turns the user's channel, start and duration texts into a selection of a recording's channels
 * and samples. ChooseChannels takes either indices already picked, which PickedChannels checks, or
 * the --channels text. ChannelsOf splits that text at commas and hands each item to AddItem.
 * ChooseChannels then requires the chosen channels to share one rate and length, and converts
 * --start and --duration to sample counts with SamplesOf. Every problem throws
 * std::invalid_argument with a message that quotes the text given and, where it helps, the file's
 * channels or the names closest to it.
 */
#include "prepare/channel_selection.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/channel_type.h"

namespace arflow {

namespace {

// Only spaces are trimmed; tabs and other white space stay part of the item.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::optional<int64_t> WholeNumber(std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "12" gives 12, while "12a" and the empty text give nothing.
  // from_chars takes a leading minus but no plus, so "-3" reads as -3 and is left to the callers'
  // range checks.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::string Names(const RecordingHeader& header) {
  std::string names;
  // Joins the channel names with ", " for use in error messages.
  for (const ChannelHeader& channel : header.channels) names += (names.empty() ? "" : ", ") + channel.name;
  return names;
}

int32_t ChannelOfNumber(int64_t number, const RecordingHeader& header) {
  const auto count = static_cast<int64_t>(header.channels.size());
  if (number < 1 || number > count) {
    throw std::invalid_argument("--channels: there is no channel " + std::to_string(number) + "; the file has " +
                                std::to_string(count) + " (" + Names(header) + ")");
  }
  // Numbers are counted from 1, as the user writes them, while the index returned counts from 0.
  // "0" and any number past the count throw.
  return static_cast<int32_t>(number - 1);
}

int32_t ChannelOfName(std::string_view name, const RecordingHeader& header) {
  const auto named = std::find_if(header.channels.begin(), header.channels.end(),
                                  [name](const ChannelHeader& channel) { return channel.name == name; });
  // Names must match exactly, with case. Among channels sharing a name the first wins, and -1
  // means no channel has that name.
  return named == header.channels.end() ? -1 : static_cast<int32_t>(named - header.channels.begin());
}

std::string Lowercase(std::string_view text) {
  std::string lower(text);
  // The cast to unsigned char keeps tolower defined for bytes above 127. Only single-byte letters
  // change case.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

// The edit distance of two names, letters compared without case.
std::size_t Distance(const std::string& a, const std::string& b) {
  // Computes the Levenshtein distance with a single row: diagonal carries the previous row's entry
  // at j-1 before it is overwritten. The caller lowercases both names, so "Fz" against "FPz" gives
  // 1, a single insertion.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Up to three names of the file nearest to the one asked for, nearest first.
std::string ClosestNames(std::string_view item, const RecordingHeader& header) {
  const std::string wanted = Lowercase(item);
  std::vector<std::pair<std::size_t, std::size_t>> ranked;  // distance, channel
  for (std::size_t k = 0; k < header.channels.size(); ++k) {
    ranked.emplace_back(Distance(wanted, Lowercase(header.channels[k].name)), k);
  }
  // stable_sort keeps the file's order among names at equal distance.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string names;
  // At most three names are listed, fewer when the file has fewer channels.
  for (std::size_t r = 0; r < std::min<std::size_t>(3, ranked.size()); ++r) {
    names += (names.empty() ? "" : ", ") + header.channels[ranked[r].second].name;
  }
  return names;
}

const char* const kTypes[] = {"eeg", "eog", "ecg", "emg", "misc", "stim"};

// The order of tries matters. An exact channel name comes first, so a channel named "3" or "eeg"
// is taken by name before being read as a number or a type. Next come a number, a type word and a
// range; anything else throws with the closest names.
void AddItem(std::string_view item, const RecordingHeader& header, std::vector<int32_t>& channels) {
  if (const int32_t named = ChannelOfName(item, header); named >= 0) {
    channels.push_back(named);
    return;
  }
  // Out-of-range numbers throw inside ChannelOfNumber and are not read as anything else.
  if (const std::optional<int64_t> number = WholeNumber(item)) {
    channels.push_back(ChannelOfNumber(*number, header));
    return;
  }
  const std::string type = Lowercase(item);
  // A type word adds each channel of that type in file order, and throws when none matches.
  // Channels already added are not removed, so a duplicate is caught later by ChannelsOf.
  if (std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes)) {
    const std::size_t before = channels.size();
    for (std::size_t k = 0; k < header.channels.size(); ++k) {
      if (header.channels[k].type == type) channels.push_back(static_cast<int32_t>(k));
    }
    if (channels.size() == before) {
      throw std::invalid_argument("--channels: the file has no channel of type " + type);
    }
    return;
  }
  // A range of numbers, or of names in the file's order; names may hold a
  // dash themselves ("F3-A1"), so every dash is tried.
  for (std::size_t dash = item.find('-'); dash != std::string_view::npos; dash = item.find('-', dash + 1)) {
    // "2-5" splits into 2 and 5. For "F3-A1-F4-A1" the dashes are tried from left to right, and
    // the first split whose sides are both numbers, or both names in the file, decides.
    const std::string_view left = item.substr(0, dash);
    const std::string_view right = item.substr(dash + 1);
    const std::optional<int64_t> from = WholeNumber(left);
    const std::optional<int64_t> to = WholeNumber(right);
    // A descending range of numbers such as "5-2" is not taken as numbers; it is tried as names
    // and, failing that, ends in the error below.
    if (from && to && *from <= *to) {
      // Checking the upper end first makes "2-99" on a file of 10 channels report channel 99,
      // rather than channel 11, the first one missing.
      ChannelOfNumber(*to, header);
      for (int64_t number = *from; number <= *to; ++number) channels.push_back(ChannelOfNumber(number, header));
      return;
    }
    const int32_t first = ChannelOfName(left, header);
    const int32_t last = ChannelOfName(right, header);
    if (first >= 0 && last >= 0) {
      // Names in the wrong order are refused with the same range reversed as a suggestion, rather
      // than being swapped.
      if (first > last) {
        throw std::invalid_argument("--channels " + std::string(item) + ": " + std::string(right) +
                                    " comes before " + std::string(left) + " in the file; give the range as " +
                                    std::string(right) + "-" + std::string(left));
      }
      for (int32_t k = first; k <= last; ++k) channels.push_back(k);
      return;
    }
  }
  // Reached when the item is neither a name, a number, a type nor a range.
  throw std::invalid_argument("--channels: no channel is named \"" + std::string(item) + "\"; the closest names in "
                              "the file are " + ClosestNames(item, header));
}

std::vector<int32_t> ChannelsOf(const std::string& text, const RecordingHeader& header,
                                std::vector<std::string>& left_out) {
  std::vector<int32_t> channels;
  // An empty or all-space text chooses every channel except stimulus ones, which are added to
  // left_out with their type text.
  if (Trim(text).empty()) {
    for (std::size_t k = 0; k < header.channels.size(); ++k) {
      const ChannelHeader& channel = header.channels[k];
      if (IsStimulusType(channel.type)) {
        left_out.push_back(channel.name + " (" + ChannelTypeText(channel.type) + ")");
      } else {
        channels.push_back(static_cast<int32_t>(k));
      }
    }
    return channels;
  }
  std::string_view rest = text;
  // The text is split at every comma, and an empty item, as in "1,,3" or a trailing comma, is
  // refused.
  for (;;) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = Trim(rest.substr(0, comma));
    if (item.empty()) throw std::invalid_argument("--channels \"" + text + "\" has an empty item");
    AddItem(item, header, channels);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // Duplicates are checked after ranges and types are expanded, so "1-3,2" is refused naming
  // channel 2.
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (std::find(channels.begin(), channels.begin() + i, channels[i]) != channels.begin() + i) {
      throw std::invalid_argument("--channels: channel " + header.channels[channels[i]].name +
                                  " is chosen twice");
    }
  }
  return channels;
}

std::vector<int32_t> PickedChannels(const std::vector<int32_t>& picked, const RecordingHeader& header) {
  // Indices picked elsewhere are checked against this file: each must lie within its channels and
  // appear only once. Fewer than two are refused first.
  if (picked.size() < 2) throw std::invalid_argument("choose at least 2 channels: the analysis needs 2 time series or more");
  for (std::size_t i = 0; i < picked.size(); ++i) {
    if (picked[i] < 0 || picked[i] >= static_cast<int32_t>(header.channels.size()) ||
        std::find(picked.begin(), picked.begin() + static_cast<std::ptrdiff_t>(i), picked[i]) !=
            picked.begin() + static_cast<std::ptrdiff_t>(i)) {
      throw std::invalid_argument("the channels chosen are not those of this file: choose them again");
    }
  }
  return picked;
}

std::string RateText(const std::optional<double>& rate) {
  // With a rate, the stream's default formatting is used, so 256 prints as "256 Hz".
  if (!rate) return "no stated rate";
  std::ostringstream text;
  text << *rate << " Hz";
  return text.str();
}

std::optional<double> OneRate(const std::vector<int32_t>& channels, const RecordingHeader& header,
                              const std::string& way_to_choose) {
  // channels is never empty here, because ChooseChannels refuses an empty choice before calling.
  const ChannelHeader& first = header.channels[channels.front()];
  for (int32_t k : channels) {
    const ChannelHeader& channel = header.channels[k];
    // Channels must agree on both rate and sample count. The optional rates are compared whole, so
    // a stated rate and a missing one differ. A length mismatch is reported with the rates as
    // well.
    if (channel.rate_hz != first.rate_hz || channel.samples != first.samples) {
      throw std::invalid_argument("the channels have different sampling rates (" + first.name + ": " +
                                  RateText(first.rate_hz) + ", " + channel.name + ": " +
                                  RateText(channel.rate_hz) + "); choose channels of one rate " + way_to_choose);
    }
  }
  return first.rate_hz;
}

// A time as a count of samples: "640s" is 640 samples, "2.5" is 2.5 seconds
// at the rate, rounded to the nearest sample.
int64_t SamplesOf(const std::string& option, const std::string& text, const std::optional<double>& rate) {
  const std::string_view trimmed = Trim(text);
  const auto refuse = [&](const std::string& why) {
    throw std::invalid_argument(option + " \"" + text + "\": " + why);
  };
  // A trailing s means samples: "640s" gives 640, while "s", "-5s" and "2.5s" are refused.
  if (trimmed.ends_with('s')) {
    const std::optional<int64_t> samples = WholeNumber(trimmed.substr(0, trimmed.size() - 1));
    if (!samples || *samples < 0) refuse("a count of samples is a whole number of at least 0, as in \"640s\"");
    return *samples;
  }
  double seconds = 0;
  // from_chars parses plain or scientific notation with no leading plus; the checks that follow
  // refuse NaN, infinity and negative times.
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), seconds);
  if (error != std::errc() || end != trimmed.data() + trimmed.size() || trimmed.empty() || !(seconds >= 0) ||
      !std::isfinite(seconds)) {
    refuse("give seconds, as \"2.5\", or samples, as \"640s\"");
  }
  // refuse always throws, so the dereference below runs only when there is a rate.
  if (!rate) refuse("the file states no sampling rate, so give samples, as \"640s\"");
  // At 256 Hz, 2.5 seconds gives 640 samples. Working in long double, with the 4e18 bound, keeps
  // the cast to int64_t in range.
  const long double samples = std::round(static_cast<long double>(seconds) * *rate);
  if (samples > 4e18L) refuse("that is far beyond the end of the recording");
  return static_cast<int64_t>(samples);
}

}  // namespace

ChannelChoice ChooseChannels(const SelectionTexts& texts, const RecordingHeader& header) {
  // A file without signal channels is refused before any text is read.
  if (header.channels.empty()) throw std::invalid_argument("the file holds no signal channels");
  ChannelChoice choice;
  // Indices that were already picked take precedence over the --channels text.
  if (texts.picked) {
    choice.selection.channels = PickedChannels(*texts.picked, header);
  } else {
    choice.selection.channels = ChannelsOf(texts.channels, header, choice.left_out);
  }
  // Only the empty-text path can end with no channels, when every channel was a stimulus channel
  // and was left out.
  if (choice.selection.channels.empty()) {
    throw std::invalid_argument("the file holds trigger channels only; choose them " + texts.way_to_choose +
                                " to analyse them");
  }
  choice.rate_hz = OneRate(choice.selection.channels, header, texts.way_to_choose);
  // OneRate has checked that every chosen channel has the same length, so the first channel's
  // count stands for all.
  const int64_t length = header.channels[choice.selection.channels.front()].samples;
  const std::string length_text = std::to_string(length) + " samples" +
                                  (choice.rate_hz ? ", " + RateText(choice.rate_hz) : std::string());
  // Checked before --start, which would otherwise report a start at sample 0 as past the end.
  if (length == 0) throw std::invalid_argument("error in file: the recording holds no samples");
  if (!texts.start.empty()) choice.selection.first = SamplesOf("--start", texts.start, choice.rate_hz);
  // first stays at its initial value when --start is empty. A start at or past the end is refused,
  // so at least one sample remains.
  if (choice.selection.first >= length) {
    throw std::invalid_argument("--start " + texts.start + " is sample " + std::to_string(choice.selection.first) +
                                ", not before the end of the recording (" + length_text + ")");
  }
  const int64_t remaining = length - choice.selection.first;
  // Without --duration the selection runs to the end of the recording.
  choice.selection.count = remaining;
  if (!texts.duration.empty()) {
    choice.selection.count = SamplesOf("--duration", texts.duration, choice.rate_hz);
    // "0s", or a time that rounds to zero samples, is refused. So is more than remains after the
    // start: with 1000 samples and a start at 900, at most 100 samples may be chosen.
    if (choice.selection.count == 0) throw std::invalid_argument("--duration " + texts.duration + " holds no sample");
    if (choice.selection.count > remaining) {
      throw std::invalid_argument("--duration " + texts.duration + " is " + std::to_string(choice.selection.count) +
                                  " samples, but only " + std::to_string(remaining) +
                                  " follow the start in the recording (" + length_text + ")");
    }
  }
  return choice;
}

}  // namespace arflow
