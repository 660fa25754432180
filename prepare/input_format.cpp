#include "prepare/input_format.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "toolkit/biosig_reader.h"
#include "toolkit/brainvision_reader.h"
#include "toolkit/delimited_reader.h"
#include "toolkit/edf_reader.h"

namespace arflow {

namespace {

std::string Lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

InputFormat ChooseInputFormat(const std::string& path, const std::string& format) {
  const std::string name = Lowercase(format);
  if (name == "text") return InputFormat::kText;
  if (name == "csv") return InputFormat::kCsv;
  if (name == "tsv") return InputFormat::kTsv;
  if (name == "edf" || name == "bdf") return InputFormat::kEdf;
  if (name == "brainvision") return InputFormat::kBrainVision;
  if (name == "gdf" || name == "biosig") return InputFormat::kBiosig;
  if (!name.empty()) {
    throw std::invalid_argument("unknown --format \"" + format +
                                "\": it is text, csv, tsv, edf, bdf, gdf, brainvision or biosig");
  }
  const std::size_t dot = path.find_last_of('.');
  const std::size_t separator = path.find_last_of("\\/");
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return InputFormat::kText;
  const std::string extension = Lowercase(path.substr(dot + 1));
  if (extension == "csv") return InputFormat::kCsv;
  if (extension == "tsv") return InputFormat::kTsv;
  if (extension == "edf" || extension == "bdf") return InputFormat::kEdf;
  if (extension == "vhdr") return InputFormat::kBrainVision;
  if (extension == "gdf") return InputFormat::kBiosig;
  return InputFormat::kText;
}

int32_t ChannelCountOf(const std::string& path, InputFormat format) {
  if (format != InputFormat::kCsv && format != InputFormat::kTsv) {
    return static_cast<int32_t>(OpenRecording(path, format, "")->header().channels.size());
  }
  std::ifstream in(path, std::ios::binary);
  std::string header;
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
      break;
    case InputFormat::kEdf:
    case InputFormat::kBrainVision:
    case InputFormat::kBiosig:
      if (!time_column.empty()) throw RecordingError("--time-column is for delimited text only");
      if (format == InputFormat::kEdf) return OpenEdf(path);
      if (format == InputFormat::kBrainVision) return OpenBrainVision(path);
      return OpenBiosig(path, Lowercase(path).ends_with(".gdf") ? "GDF" : "BioSig");
  }
  throw std::logic_error("plain text is not a recording");
}

}  // namespace arflow
