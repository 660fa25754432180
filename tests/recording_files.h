#pragma once

// Small recordings written by hand for the reader tests, from the formats'
// own descriptions: EDF and BDF (the 256-byte header, one 256-byte block per
// channel, then the data records of little-endian 16- or 24-bit integers) and
// BrainVision (a header, a marker file and multiplexed 32-bit floats).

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
// annotation "+r" of each record, the rest zeros.
inline std::vector<int32_t> AnnotationSamples(int32_t samples_per_record, int64_t records) {
  std::vector<int32_t> samples;
  for (int64_t r = 0; r < records; ++r) {
    std::string text = "+" + std::to_string(r) + "\x14\x14";
    text.resize(2 * samples_per_record, '\0');
    for (int32_t m = 0; m < samples_per_record; ++m) {
      samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(text[2 * m]) | static_cast<uint8_t>(text[2 * m + 1]) << 8));
    }
  }
  return samples;
}

// Writes NAME.vhdr, NAME.vmrk and NAME.eeg; values[i][k] is sample i of
// channel k. Returns the path of the header.
inline std::string WriteBrainVision(const testing_files::ScratchFolder& folder, const std::string& name,
                                    const std::vector<std::string>& channels, double rate_hz,
                                    const std::vector<std::vector<float>>& values) {
  std::string header =
      "Brain Vision Data Exchange Header File Version 1.0\r\n\r\n[Common Infos]\r\nCodepage=UTF-8\r\nDataFile=" +
      name + ".eeg\r\nMarkerFile=" + name +
      ".vmrk\r\nDataFormat=BINARY\r\nDataOrientation=MULTIPLEXED\r\nNumberOfChannels=" +
      std::to_string(channels.size()) + "\r\nSamplingInterval=" + Number(1e6 / rate_hz) +
      "\r\n\r\n[Binary Infos]\r\nBinaryFormat=IEEE_FLOAT_32\r\n\r\n[Channel Infos]\r\n";
  for (std::size_t k = 0; k < channels.size(); ++k) {
    header += "Ch" + std::to_string(k + 1) + "=" + channels[k] + ",,1,uV\r\n";
  }
  folder.Write(name + ".vmrk", "Brain Vision Data Exchange Marker File, Version 1.0\r\n\r\n[Common Infos]\r\n"
                               "Codepage=UTF-8\r\nDataFile=" + name + ".eeg\r\n\r\n[Marker Infos]\r\n");
  std::string data;
  for (const std::vector<float>& row : values) {
    for (float value : row) data.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  folder.Write(name + ".eeg", data);
  return folder.Write(name + ".vhdr", header);
}

}  // namespace arflow::testing_recordings
