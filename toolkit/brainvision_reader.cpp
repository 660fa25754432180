/*
 * Reads a BrainVision recording in this process. The constructor parses the header text, opens the
 * data file it names beside it, takes the number of samples from that file's size, builds the
 * RecordingHeader with a rate and type for each channel, and parses the marker file into events
 * when one is named. Read then seeks in the data file, which stays open, and decodes the selected
 * samples a block at a time into a matrix indexed from 1, in one of two ways depending on the
 * orientation. Value scales each digital number by its channel's resolution, and Seek, ReadBytes
 * and Unreadable turn any failed seek or short read into a RecordingError naming the data file.
 */
#include "toolkit/brainvision_reader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "toolkit/brainvision_header.h"
#include "toolkit/channel_type.h"

namespace arflow {

namespace {

// Headers and marker files are a few kilobytes; a marker file of a long
// recording with many markers stays well below this.
constexpr int64_t kLongestTextFile = int64_t{64} << 20;
// The samples read at a time.
constexpr std::size_t kBlockBytes = std::size_t{16} << 20;

// Lets unique_ptr close the FILE however its owner ends, including when a throw leaves ReadText or
// the constructor.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The whole of a small text file; what names it leads each message.
std::string ReadText(const std::string& path, const std::string& what) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) throw RecordingError(what + "can't be opened: " + std::strerror(errno));
  std::string text;
  char buffer[65536];
  // fread returns 0 both at the end and on an error; ferror below tells the two apart.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
    text.append(buffer, got);
    // The size is checked after each append, so a file of exactly 64 MiB passes and a longer one
    // is refused before more than one further buffer is read.
    if (static_cast<int64_t>(text.size()) > kLongestTextFile) {
      throw RecordingError(what + "is longer than " + std::to_string(kLongestTextFile >> 20) +
                           " MiB, too long for a BrainVision text file");
    }
  }
  if (std::ferror(file.get())) throw RecordingError(what + "can't be read: " + std::strerror(errno));
  return text;
}

class BrainVisionReader : public RecordingReader {
 public:
  // The header comes first because the data file's name, the channel count and the sample width
  // all come from it.
  explicit BrainVisionReader(const std::string& path) {
    header_ = ParseBrainVisionHeader(ReadText(path, "the header "));
    // parent_path of a bare file name is empty, so the data and marker files are then looked for
    // relative to the working directory.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const std::string data_path = (folder / header_.data_file).string();
    const std::string data_name = "the data file \"" + header_.data_file + "\" ";
    file_.reset(std::fopen(data_path.c_str(), "rb"));
    if (!file_) throw RecordingError(data_name + "that the header names can't be opened: " + std::strerror(errno));
    // Seeking to the end leaves the position there; every Read seeks before reading.
    if (fseeko(file_.get(), 0, SEEK_END) != 0) throw RecordingError(data_name + "can't be read");
    const int64_t size = ftello(file_.get());
    const int64_t row_bytes = static_cast<int64_t>(header_.channels.size()) * BytesPerSample(header_.binary);
    // Example: 32 channels of 2-byte samples make rows of 64 bytes, so a file of 6400 bytes gives
    // 100 samples and one of 6401 is refused.
    if (size < 0 || size % row_bytes != 0) {
      throw RecordingError(data_name + "holds " + std::to_string(size) + " bytes, not a whole number of samples of " +
                           std::to_string(header_.channels.size()) + " channels of " +
                           std::to_string(BytesPerSample(header_.binary)) +
                           " bytes each: it is cut short or the header is wrong");
    }
    // This is the count per channel in both orientations; ReadVector relies on it to find where
    // each channel's samples start.
    samples_ = size / row_bytes;

    described_.format = "brainvision";
    for (const BrainVisionChannel& channel : header_.channels) {
      // The rate in Hz comes from the interval in microseconds: 2000 µs gives 1e6 / 2000 = 500 Hz.
      described_.channels.push_back({channel.name, 1e6 / header_.sampling_interval_us, samples_, channel.unit,
                                     ChannelTypeOf(channel.name, channel.unit)});
    }
    if (!header_.marker_file.empty()) {
      const std::string marker_name = "the marker file \"" + header_.marker_file + "\" ";
      const std::string markers = ReadText((folder / header_.marker_file).string(), marker_name);
      // The marker parser names only the line, so the marker file's name is put in front of its
      // message.
      try {
        described_.events = ParseBrainVisionMarkers(markers);
      } catch (const RecordingError& error) {
        throw RecordingError("the marker file \"" + header_.marker_file + "\", " + error.what());
      }
    }
  }

  const RecordingHeader& header() const override { return described_; }

  void Read(const RecordingSelection& selection, Matrix& X) override {
    // X is created before the check for empty input, so an empty selection still yields a matrix
    // of the requested size.
    Create1(static_cast<int32_t>(selection.count), static_cast<int32_t>(selection.channels.size()), X);
    if (selection.count == 0 || selection.channels.empty()) return;
    if (header_.orientation == BrainVisionOrientation::kMultiplexed) {
      ReadMultiplexed(selection, X);
    } else {
      // Each selected channel is read from its own part of the file, with a seek of its own.
      for (std::size_t j = 0; j < selection.channels.size(); ++j) ReadVector(selection, static_cast<int32_t>(j), X);
    }
  }

 private:
  // Multiplexed: each sample holds every channel; rows are read a block at
  // a time and the selected channels taken from each.
  void ReadMultiplexed(const RecordingSelection& selection, Matrix& X) {
    const int width = BytesPerSample(header_.binary);
    const std::size_t row_bytes = header_.channels.size() * width;
    // The rows per block: 64 channels of 4 bytes make 256-byte rows, so 16 MiB holds 65536 rows; a
    // single row is read even when it is wider than a block.
    const int64_t block_rows = std::max<int64_t>(1, static_cast<int64_t>(kBlockBytes / row_bytes));
    // Sized to the smaller of a block and the selection, so a short read doesn't allocate 16 MiB.
    std::vector<unsigned char> block(static_cast<std::size_t>(std::min(block_rows, selection.count)) * row_bytes);
    // A single seek is enough because the selected rows lie one after another.
    Seek(selection.first * static_cast<int64_t>(row_bytes));
    for (int64_t row = 0; row < selection.count; row += block_rows) {
      const int64_t rows = std::min(block_rows, selection.count - row);
      ReadBytes(block.data(), static_cast<std::size_t>(rows) * row_bytes);
      for (int64_t r = 0; r < rows; ++r) {
        const PVector& values = X[static_cast<int32_t>(row + r) + 1];
        for (std::size_t j = 0; j < selection.channels.size(); ++j) {
          // k is the channel's 0-based index in the file; j is its column in X.
          const int32_t k = selection.channels[j];
          values[static_cast<int32_t>(j) + 1] =
              Value(block.data() + static_cast<std::size_t>(r) * row_bytes + static_cast<std::size_t>(k) * width, k,
                    selection.first + row + r);
        }
      }
    }
  }

  // Vectorized: each channel's samples follow one another.
  void ReadVector(const RecordingSelection& selection, int32_t j, Matrix& X) {
    const int width = BytesPerSample(header_.binary);
    const int32_t k = selection.channels[j];
    const int64_t block_samples = static_cast<int64_t>(kBlockBytes / width);
    std::vector<unsigned char> block(static_cast<std::size_t>(std::min(block_samples, selection.count)) * width);
    // Channel k's samples start at k × samples_ × width: with k 2, 1000 samples, first 10 and
    // width 4 the offset is (2000 + 10) × 4 = 8040 bytes.
    Seek((k * samples_ + selection.first) * width);
    for (int64_t at = 0; at < selection.count; at += block_samples) {
      const int64_t count = std::min(block_samples, selection.count - at);
      ReadBytes(block.data(), static_cast<std::size_t>(count) * width);
      for (int64_t m = 0; m < count; ++m) {
        X[static_cast<int32_t>(at + m) + 1][j + 1] =
            Value(block.data() + static_cast<std::size_t>(m) * width, k, selection.first + at + m);
      }
    }
  }

  // Little-endian, as the header asked (big-endian ones are refused there).
  double Value(const unsigned char* p, int32_t k, int64_t sample) const {
    double digital = 0;
    switch (header_.binary) {
      case BrainVisionBinary::kInt16:
        // The unsigned value is reinterpreted as signed, so the bytes FF FF give -1.
        digital = static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
        break;
      case BrainVisionBinary::kInt32:
        // Each byte is widened to uint32 before shifting, so p[3] << 24 cannot overflow a signed
        // int.
        digital = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                       static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
        break;
      case BrainVisionBinary::kFloat32: {
        const uint32_t bits = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
        float value = 0;
        // memcpy reinterprets the assembled bits as a float without a cast between pointer types.
        std::memcpy(&value, &bits, sizeof value);
        digital = value;
        break;
      }
    }
    // Example: a digital 100 at a resolution of 0.1 gives 10 in the channel's unit.
    const double value = digital * header_.channels[k].resolution;
    // A NaN, an infinity or a product that overflows ends the whole Read; the sample is reported
    // counting from 1.
    if (!std::isfinite(value)) {
      throw RecordingError("channel " + header_.channels[k].name + ", sample " + std::to_string(sample + 1) +
                           ": not a finite number");
    }
    return value;
  }

  void Seek(int64_t offset) {
    if (fseeko(file_.get(), offset, SEEK_SET) != 0) Unreadable();
  }

  void ReadBytes(unsigned char* bytes, std::size_t size) {
    // A short count stands for both an early end and an error; Unreadable tells them apart with
    // ferror.
    if (std::fread(bytes, 1, size, file_.get()) != size) Unreadable();
  }

  [[noreturn]] void Unreadable() const {
    throw RecordingError("can't read the data file \"" + header_.data_file + "\": " +
                         std::string(std::ferror(file_.get()) ? std::strerror(errno) : "it ends early"));
  }

  // The parsed header, kept for the layout and the scaling; described_ is what header() returns.
  BrainVisionHeader header_;
  RecordingHeader described_;
  // The number of samples per channel, derived from the data file's size.
  int64_t samples_ = 0;
  File file_;
};

}  // namespace

// All checks happen in the constructor, so a returned reader's data file holds a whole number of
// samples.
std::unique_ptr<RecordingReader> OpenBrainVision(const std::string& path) {
  return std::make_unique<BrainVisionReader>(path);
}

}  // namespace arflow
