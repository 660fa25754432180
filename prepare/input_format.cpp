/*
 * Decides which reader a sample file goes to, opens recordings through that reader, counts the
 * channels a default selection takes, and refuses a part of an epoched recording.
 * ChooseInputFormat runs first; OpenRecording and ChannelCountOf take its result. ChannelCountOf
 * reads only the first line of delimited text, and for other formats reads the header and goes
 * through ChooseChannels with empty texts, so its count matches a run that chooses no channels.
 * kUnreadFormats only shapes the refusal for extensions that would otherwise fall through to plain
 * text.
 */
#include "prepare/input_format.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "prepare/channel_selection.h"
#include "toolkit/brainvision_reader.h"
#include "toolkit/delimited_reader.h"
#include "toolkit/edf_reader.h"
#include "toolkit/reader_program.h"

namespace arflow {

namespace {

std::string Lowercase(std::string text) {
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Recording formats that arflow doesn't read, by extension, with a way to a
// format it does; read as plain text they would fail on their first byte.
struct UnreadFormat {
  const char* extension;
  const char* name;
  const char* way_out;
};

// Searched only after every read extension fails to match, so a path ending in .eeg is refused
// here while --format eeglab names EEGLAB.
constexpr UnreadFormat kUnreadFormats[] = {
    {"fdt", "the data of an EEGLAB set", "give the set, the .set file beside it"},
    {"fif", "a FIF file of MNE", "read it with mne.io.read_raw_fif and give it to arflow.from_mne in Python, or "
                                 "save it as EDF with raw.export"},
    {"mat", "a MATLAB file", "save the samples as CSV with a header of channel names"},
    {"cnt", "a Neuroscan CNT file", "give --format biosig to read it through BioSig"},
    {"xdf", "an XDF file", "read it with pyxdf and give the samples to arflow in Python"},
    {"nwb", "an NWB file", "read it with pynwb and give the samples to arflow in Python"},
    {"eeg", "the data file of a BrainVision recording", "give its header, the .vhdr file beside it"},
    {"vmrk", "the marker file of a BrainVision recording", "give its header, the .vhdr file beside it"},
};

}  // namespace

InputFormat ChooseInputFormat(const std::string& path, const std::string& format) {
  const std::string name = Lowercase(format);
  if (name == "text") return InputFormat::kText;
  if (name == "csv") return InputFormat::kCsv;
  if (name == "tsv") return InputFormat::kTsv;
  if (name == "edf" || name == "bdf") return InputFormat::kEdf;
  if (name == "brainvision") return InputFormat::kBrainVision;
  if (name == "eeglab") return InputFormat::kEeglab;
  if (name == "gdf" || name == "biosig") return InputFormat::kBiosig;
  // A named format wins over the extension; only an empty one lets the path decide.
  if (!name.empty()) {
    throw std::invalid_argument("unknown --format \"" + format +
                                "\": it is text, csv, tsv, edf, bdf, gdf, brainvision, eeglab or biosig");
  }
  const std::size_t dot = path.find_last_of('.');
  const std::size_t separator = path.find_last_of("\\/");
  // A path with no dot, or whose last dot lies in a folder name as in "runs.v2/data", is plain
  // text.
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return InputFormat::kText;
  // Case is ignored, so "x.CSV" is CSV; "file." gives an empty extension and falls through to
  // plain text.
  const std::string extension = Lowercase(path.substr(dot + 1));
  if (extension == "csv") return InputFormat::kCsv;
  if (extension == "tsv") return InputFormat::kTsv;
  if (extension == "edf" || extension == "bdf") return InputFormat::kEdf;
  if (extension == "vhdr") return InputFormat::kBrainVision;
  if (extension == "set") return InputFormat::kEeglab;
  if (extension == "gdf") return InputFormat::kBiosig;
  for (const UnreadFormat& unread : kUnreadFormats) {
    if (extension == unread.extension) {
      throw std::invalid_argument(std::string("a .") + unread.extension + " file is " + unread.name +
                                  ", which arflow doesn't read: " + unread.way_out);
    }
  }
  return InputFormat::kText;
}

int32_t ChannelCountOf(const std::string& path, InputFormat format) {
  if (format != InputFormat::kCsv && format != InputFormat::kTsv) {
    // Default texts leave out the trigger channels, so this counts what a run with no --channels
    // takes.
    return static_cast<int32_t>(ChooseChannels({}, OpenRecording(path, format, "")->header()).selection.channels.size());
  }
  std::ifstream in(path, std::ios::binary);
  std::string header;
  // Only the first line is read, so a file of any size costs the same; a file with no line is
  // refused.
  if (!in || !std::getline(in, header)) throw RecordingError("can't read the header line");
  const DelimitedOptions options{format == InputFormat::kTsv ? "tsv" : "csv", ""};
  return static_cast<int32_t>(ParseDelimited(header, options).header.channels.size());
}

std::unique_ptr<RecordingReader> OpenRecording(const std::string& path, InputFormat format,
                                               const std::string& time_column) {
  switch (format) {
    case InputFormat::kCsv:
    case InputFormat::kTsv:
      return OpenDelimited(path, {format == InputFormat::kTsv ? "tsv" : "csv", time_column});
    case InputFormat::kText:
      // kText falls through to the logic_error: plain text has to be routed elsewhere before this
      // is called.
      break;
    case InputFormat::kEdf:
    case InputFormat::kBrainVision:
    case InputFormat::kEeglab:
    case InputFormat::kBiosig:
      if (!time_column.empty()) throw RecordingError("--time-column is for delimited text only");
      if (format == InputFormat::kEdf) return OpenEdf(path);
      if (format == InputFormat::kBrainVision) return OpenBrainVision(path);
      if (format == InputFormat::kEeglab) return OpenEeglab(path);
      // The label given to OpenBiosig follows the path's ending, not whether --format said gdf or
      // biosig.
      return OpenBiosig(path, Lowercase(path).ends_with(".gdf") ? "GDF" : "BioSig");
  }
  throw std::logic_error("plain text is not a recording");
}

void CheckEpochsWhole(const RecordingHeader& header, int64_t first, int64_t samples) {
  // A recording without trial_lengths is continuous and passes.
  if (header.trial_lengths.empty()) return;
  int64_t total = 0;
  for (const int64_t length : header.trial_lengths) total += length;
  // Only the whole recording passes: three epochs of 50 total 150, so first 0 with 150 samples
  // passes and 100 samples is refused.
  if (first == 0 && samples == total) return;
  const auto [shortest, longest] = std::minmax_element(header.trial_lengths.begin(), header.trial_lengths.end());
  // Shows "50" when every epoch has that length and "40 to 60" when they differ.
  const std::string lengths = *shortest == *longest ? std::to_string(*shortest)
                                                    : std::to_string(*shortest) + " to " + std::to_string(*longest);
  throw std::invalid_argument("the recording holds " + std::to_string(header.trial_lengths.size()) + " epochs of " +
                              lengths + " samples each, which are fitted whole, one trial after another: leave "
                              "out --start and --duration and take all " + std::to_string(total) + " samples");
}

}  // namespace arflow
