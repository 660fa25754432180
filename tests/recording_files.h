#pragma once

// Small recordings written by hand for the reader tests, from the formats'
// own descriptions: EDF and BDF (the 256-byte header, one 256-byte block per
// channel, then the data records of little-endian 16- or 24-bit integers) and
// BrainVision (a header, a marker file and the numbers of a data file).

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/scratch_folder.h"

namespace arflow::testing_recordings {

struct EdfChannel {
  std::string name;
  int32_t samples_per_record = 0;
  std::vector<int32_t> digital;  // every record's samples, one after the other
  double physical_min = -1000;
  double physical_max = 1000;
  int32_t digital_min = -32768;
  int32_t digital_max = 32767;
  bool annotation = false;  // digital holds the bytes of an EDF+ annotation
};

struct EdfFile {
  bool bdf = false;
  std::string reserved;  // "EDF+C" for EDF+
  int64_t records = 0;
  double record_seconds = 1;
  std::optional<std::string> stated_records;  // a record count that lies
  std::vector<EdfChannel> channels;
};

// The physical value of a digital one, by the formats' linear map.
inline double PhysicalOf(const EdfChannel& channel, int32_t digital) {
  return channel.physical_min + (static_cast<double>(digital) - channel.digital_min) *
                                    (channel.physical_max - channel.physical_min) /
                                    (static_cast<double>(channel.digital_max) - channel.digital_min);
}

inline std::string Field(const std::string& text, std::size_t width) {
  std::string field = text.substr(0, width);
  field.resize(width, ' ');
  return field;
}

inline std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

inline std::string EdfBytes(const EdfFile& file) {
  const std::size_t ns = file.channels.size();
  std::string bytes = file.bdf ? std::string("\xff" "BIOSEMI") : Field("0", 8);
  bytes += Field("X X X X", 80) + Field("Startdate 01-JAN-2001 X X X", 80) + Field("01.01.01", 8) +
           Field("00.00.00", 8) + Field(std::to_string(256 * (ns + 1)), 8) +
           Field(file.bdf ? (file.reserved.empty() ? "24BIT" : "BDF+C") : file.reserved, 44) +
           Field(file.stated_records.value_or(std::to_string(file.records)), 8) + Field(Number(file.record_seconds), 8) +
           Field(std::to_string(ns), 4);
  const auto each = [&](auto text_of, std::size_t width) {
    for (const EdfChannel& channel : file.channels) bytes += Field(text_of(channel), width);
  };
  each([](const EdfChannel& c) { return c.name; }, 16);
  each([](const EdfChannel&) { return std::string(); }, 80);
  each([](const EdfChannel& c) { return std::string(c.annotation ? "" : "uV"); }, 8);
  each([](const EdfChannel& c) { return Number(c.physical_min); }, 8);
  each([](const EdfChannel& c) { return Number(c.physical_max); }, 8);
  each([](const EdfChannel& c) { return std::to_string(c.digital_min); }, 8);
  each([](const EdfChannel& c) { return std::to_string(c.digital_max); }, 8);
  each([](const EdfChannel&) { return std::string(); }, 80);
  each([](const EdfChannel& c) { return std::to_string(c.samples_per_record); }, 8);
  each([](const EdfChannel&) { return std::string(); }, 32);
  const int width = file.bdf ? 3 : 2;
  for (int64_t r = 0; r < file.records; ++r) {
    for (const EdfChannel& channel : file.channels) {
      for (int32_t m = 0; m < channel.samples_per_record; ++m) {
        const int32_t value = channel.digital[r * channel.samples_per_record + m];
        for (int b = 0; b < width; ++b) bytes += static_cast<char>((static_cast<uint32_t>(value) >> (8 * b)) & 0xff);
      }
    }
  }
  return bytes;
}

// The bytes of an EDF+ annotation channel's records: the time-keeping
// annotation "+r" of each record, then the TALs of extra[r] where given
// ("+0.5\x15" "0.2\x14stim A\x14\0"), the rest zeros.
inline std::vector<int32_t> AnnotationSamples(int32_t samples_per_record, int64_t records,
                                              const std::vector<std::string>& extra = {}) {
  std::vector<int32_t> samples;
  for (int64_t r = 0; r < records; ++r) {
    std::string text = "+" + std::to_string(r) + "\x14\x14" + '\0' +
                       (static_cast<std::size_t>(r) < extra.size() ? extra[r] : std::string());
    text.resize(2 * samples_per_record, '\0');
    for (int32_t m = 0; m < samples_per_record; ++m) {
      samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(text[2 * m]) | static_cast<uint8_t>(text[2 * m + 1]) << 8));
    }
  }
  return samples;
}

// A BrainVision recording as the format's description lays it out: the
// header's [Common Infos], [Binary Infos] and [Channel Infos], the marker
// file's [Marker Infos] ("Mk1=type,description,position,size,channel"), and
// little-endian numbers, sample after sample (MULTIPLEXED) or channel after
// channel (VECTORIZED).
struct BrainVisionChannelSpec {
  std::string name;
  std::string resolution = "1";
  std::string unit = "uV";
};

struct BrainVisionMarker {
  std::string type;
  std::string description;
  int64_t position = 1;  // 1-based, as the file counts
  int64_t size = 1;
};

struct BrainVisionFile {
  std::string binary = "IEEE_FLOAT_32";  // or INT_16, INT_32
  std::string orientation = "MULTIPLEXED";  // or VECTORIZED
  double interval_us = 2000;
  std::vector<BrainVisionChannelSpec> channels;
  std::vector<std::vector<double>> digital;  // digital[i][k]: sample i of channel k, as stored
  std::vector<BrainVisionMarker> markers;
};

inline std::string BrainVisionNumber(const std::string& binary, double value) {
  std::string bytes;
  if (binary == "INT_16") {
    const auto v = static_cast<uint16_t>(static_cast<int16_t>(value));
    for (int b = 0; b < 2; ++b) bytes += static_cast<char>(v >> (8 * b) & 0xff);
  } else if (binary == "INT_32") {
    const auto v = static_cast<uint32_t>(static_cast<int32_t>(value));
    for (int b = 0; b < 4; ++b) bytes += static_cast<char>(v >> (8 * b) & 0xff);
  } else {
    const auto v = static_cast<float>(value);
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int b = 0; b < 4; ++b) bytes += static_cast<char>(bits >> (8 * b) & 0xff);
  }
  return bytes;
}

// Writes NAME.vhdr, NAME.vmrk and NAME.eeg and returns the path of the header.
inline std::string WriteBrainVision(const testing_files::ScratchFolder& folder, const std::string& name,
                                    const BrainVisionFile& file) {
  char interval[32];
  std::snprintf(interval, sizeof interval, "%.17g", file.interval_us);
  std::string header =
      "Brain Vision Data Exchange Header File Version 1.0\r\n; written by a test\r\n\r\n[Common Infos]\r\n"
      "Codepage=UTF-8\r\nDataFile=" + name + ".eeg\r\nMarkerFile=" + name +
      ".vmrk\r\nDataFormat=BINARY\r\nDataOrientation=" + file.orientation + "\r\nNumberOfChannels=" +
      std::to_string(file.channels.size()) + "\r\nSamplingInterval=" + interval +
      "\r\n\r\n[Binary Infos]\r\nBinaryFormat=" + file.binary + "\r\n\r\n[Channel Infos]\r\n";
  for (std::size_t k = 0; k < file.channels.size(); ++k) {
    const BrainVisionChannelSpec& channel = file.channels[k];
    header += "Ch" + std::to_string(k + 1) + "=" + channel.name + ",," + channel.resolution + "," + channel.unit + "\r\n";
  }
  std::string markers = "Brain Vision Data Exchange Marker File, Version 1.0\r\n\r\n[Common Infos]\r\n"
                        "Codepage=UTF-8\r\nDataFile=" + name + ".eeg\r\n\r\n[Marker Infos]\r\n";
  for (std::size_t m = 0; m < file.markers.size(); ++m) {
    const BrainVisionMarker& marker = file.markers[m];
    markers += "Mk" + std::to_string(m + 1) + "=" + marker.type + "," + marker.description + "," +
               std::to_string(marker.position) + "," + std::to_string(marker.size) + ",0\r\n";
  }
  folder.Write(name + ".vmrk", markers);
  std::string data;
  const std::size_t rows = file.digital.size();
  if (file.orientation == "VECTORIZED") {
    for (std::size_t k = 0; k < file.channels.size(); ++k) {
      for (std::size_t i = 0; i < rows; ++i) data += BrainVisionNumber(file.binary, file.digital[i][k]);
    }
  } else {
    for (const std::vector<double>& row : file.digital) {
      for (double value : row) data += BrainVisionNumber(file.binary, value);
    }
  }
  folder.Write(name + ".eeg", data);
  return folder.Write(name + ".vhdr", header);
}

// The same, of 32-bit floats in µV with resolution 1; values[i][k] is
// sample i of channel k.
inline std::string WriteBrainVision(const testing_files::ScratchFolder& folder, const std::string& name,
                                    const std::vector<std::string>& channels, double rate_hz,
                                    const std::vector<std::vector<float>>& values) {
  BrainVisionFile file;
  file.interval_us = 1e6 / rate_hz;
  for (const std::string& channel : channels) file.channels.push_back({channel});
  for (const std::vector<float>& row : values) file.digital.emplace_back(row.begin(), row.end());
  return WriteBrainVision(folder, name, file);
}

}  // namespace arflow::testing_recordings
