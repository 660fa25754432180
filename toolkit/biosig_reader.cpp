#include "toolkit/biosig_reader.h"

#include <biosig.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace arflow {

namespace {

// BioSig's codes of the two digital types of EDF and BDF.
constexpr uint16_t kInt16 = 3;
constexpr uint16_t kInt24 = 255 + 24;
// The records read at a time: small against any recording, large enough
// that the reads stay sequential.
constexpr std::size_t kBlockBytes = std::size_t{16} << 20;

struct HeaderDeleter {
  void operator()(HDRTYPE* hdr) const {
    sclose(hdr);
    destructHDR(hdr);
  }
};
using Header = std::unique_ptr<HDRTYPE, HeaderDeleter>;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string Lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Where one channel lies in a data record and how its numbers scale.
struct ChannelLayout {
  uint32_t offset = 0;  // bytes from the start of the record
  uint32_t samples_per_record = 0;
  uint16_t type = 0;
  double gain = 1;
  double offset_value = 0;
};

// The header as BioSig read it, the channels kept in the file's order.
struct OpenedHeader {
  RecordingHeader header;
  std::vector<int32_t> biosig_index;  // of each kept channel
  std::vector<ChannelLayout> layout;  // of each kept channel
};

OpenedHeader Describe(HDRTYPE* hdr) {
  OpenedHeader opened;
  opened.header.format = Lowercase(GetFileTypeString(hdr->TYPE));
  const bool rate_known = std::isfinite(hdr->SampleRate) && hdr->SampleRate > 0 && hdr->SPR > 0;
  for (int32_t k = 0; k < hdr->NS; ++k) {
    const CHANNEL_TYPE& channel = hdr->CHANNEL[k];
    // BioSig turns the annotation channels of EDF+ and BDF+ off.
    if (channel.OnOff != 1) continue;
    // The largest digital value of any type BioSig reads scales to a finite
    // number, or the channel is refused.
    if (!std::isfinite(channel.Cal) || !std::isfinite(channel.Off) ||
        !std::isfinite(std::abs(channel.Cal) * 0x1p64 + std::abs(channel.Off))) {
      throw RecordingError("channel " + std::string(channel.Label) +
                           ": its physical and digital ranges give no finite scale");
    }
    ChannelHeader described;
    described.name = channel.Label;
    if (rate_known) described.rate_hz = hdr->SampleRate * channel.SPR / hdr->SPR;
    described.samples = static_cast<int64_t>(channel.SPR) * std::max<int64_t>(hdr->NRec, 0);
    opened.header.channels.push_back(std::move(described));
    opened.biosig_index.push_back(k);
    opened.layout.push_back({channel.bi, channel.SPR, channel.GDFTYP, channel.Cal, channel.Off});
  }
  return opened;
}

Header OpenHeader(const std::string& path) {
  Header hdr(sopen(path.c_str(), "r", nullptr));
  if (!hdr) throw RecordingError("BioSig can't open the file");
  if (hdr->AS.B4C_ERRNUM != B4C_NO_ERROR || hdr->TYPE == unknown || hdr->TYPE == noFile) {
    const char* why = biosig_get_errormsg(hdr.get());
    throw RecordingError(std::string("not a biosignal file that BioSig reads") +
                         (why != nullptr && *why != '\0' ? ": " + std::string(why) : std::string()));
  }
  return hdr;
}

int64_t FileSize(std::FILE* file) {
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  return ftello(file);
}

// The record count as the header's field writes it; BioSig puts its own
// count, from the file's size, in place of a -1 there.
std::optional<int64_t> StatedRecords(std::FILE* file) {
  char field[9] = {};
  if (fseeko(file, 236, SEEK_SET) != 0 || std::fread(field, 1, 8, file) != 8) return std::nullopt;
  char* end = nullptr;
  const long long records = std::strtoll(field, &end, 10);
  while (end != nullptr && *end == ' ') ++end;
  if (end == field || end == nullptr || *end != '\0' || records < 0) return std::nullopt;
  return records;
}

// EDF and BDF: data records of the same size follow the header.
class RecordReader : public RecordingReader {
 public:
  RecordReader(const std::string& path, HDRTYPE* hdr, OpenedHeader opened)
      : opened_(std::move(opened)),
        header_bytes_(hdr->HeadLen),
        record_bytes_(hdr->AS.bpb),
        records_(std::max<int64_t>(hdr->NRec, 0)) {
    for (const ChannelLayout& channel : opened_.layout) {
      if (channel.type != kInt16 && channel.type != kInt24) {
        throw RecordingError("a channel holds numbers of BioSig's type " + std::to_string(channel.type) +
                             ", which EDF and BDF don't have");
      }
    }
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) throw RecordingError("can't open the file: " + std::string(std::strerror(errno)));
    CheckLength();
  }

  const RecordingHeader& header() const override { return opened_.header; }

  void Read(const RecordingSelection& selection, Matrix& X) override {
    Create1(static_cast<int32_t>(selection.count), static_cast<int32_t>(selection.channels.size()), X);
    if (selection.count == 0) return;
    const int64_t per_record = opened_.layout[selection.channels.front()].samples_per_record;
    const int64_t first_record = selection.first / per_record;
    const int64_t end_record = (selection.first + selection.count - 1) / per_record + 1;
    const int64_t block_records = std::max<int64_t>(1, static_cast<int64_t>(kBlockBytes / record_bytes_));
    std::vector<unsigned char> block(static_cast<std::size_t>(std::min(block_records, end_record - first_record)) *
                                     record_bytes_);
    if (fseeko(file_.get(), header_bytes_ + first_record * record_bytes_, SEEK_SET) != 0) Unreadable();
    for (int64_t record = first_record; record < end_record; record += block_records) {
      const int64_t count = std::min(block_records, end_record - record);
      const std::size_t bytes = static_cast<std::size_t>(count) * record_bytes_;
      if (std::fread(block.data(), 1, bytes, file_.get()) != bytes) Unreadable();
      for (int64_t r = 0; r < count; ++r) {
        Decode(block.data() + static_cast<std::size_t>(r) * record_bytes_, (record + r) * per_record, selection, X);
      }
    }
  }

 private:
  // The samples of one record that fall in the window, into their rows: a
  // row at a time, so that the matrix is written in order and the record,
  // small, is what is read across.
  void Decode(const unsigned char* record, int64_t first_sample, const RecordingSelection& selection,
              Matrix& X) const {
    const int64_t per_record = opened_.layout[selection.channels.front()].samples_per_record;
    const int64_t from = std::max<int64_t>(0, selection.first - first_sample);
    const int64_t to = std::min<int64_t>(per_record, selection.first + selection.count - first_sample);
    for (int64_t m = from; m < to; ++m) {
      const PVector& row = X[static_cast<int32_t>(first_sample + m - selection.first) + 1];
      for (std::size_t j = 0; j < selection.channels.size(); ++j) {
        const ChannelLayout& channel = opened_.layout[selection.channels[j]];
        row[static_cast<int32_t>(j) + 1] =
            channel.gain * Digital(record + channel.offset, m, channel.type) + channel.offset_value;
      }
    }
  }

  // Little-endian two's complement, 16 or 24 bits.
  static double Digital(const unsigned char* bytes, int64_t m, uint16_t type) {
    if (type == kInt16) {
      const unsigned char* p = bytes + 2 * m;
      return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
    }
    const unsigned char* p = bytes + 3 * m;
    const int32_t value = p[0] | p[1] << 8 | p[2] << 16;
    return value >= 1 << 23 ? value - (1 << 24) : value;
  }

  void CheckLength() {
    const int64_t size = FileSize(file_.get());
    if (size < 0) Unreadable();
    const int64_t records = StatedRecords(file_.get()).value_or(records_);
    const int64_t promised = int64_t{header_bytes_} + records * record_bytes_;
    if (size == promised && records == records_) return;
    const int64_t whole = size < header_bytes_ ? 0 : (size - header_bytes_) / record_bytes_;
    throw RecordingError("the header promises " + std::to_string(records) + " data records of " +
                         std::to_string(record_bytes_) + " bytes after its " + std::to_string(header_bytes_) +
                         "-byte header, but the file holds " + std::to_string(whole) + " whole records (" +
                         std::to_string(size) + " bytes in all): it is cut short or its header is wrong");
  }

  [[noreturn]] void Unreadable() const {
    throw RecordingError("can't read the data records: " +
                         std::string(std::ferror(file_.get()) ? std::strerror(errno) : "the file ends early"));
  }

  OpenedHeader opened_;
  uint32_t header_bytes_;
  uint32_t record_bytes_;
  int64_t records_;
  File file_;
};

// Every other format: BioSig reads the selected channels whole.
class WholeReader : public RecordingReader {
 public:
  WholeReader(Header hdr, OpenedHeader opened) : hdr_(std::move(hdr)), opened_(std::move(opened)) {}

  const RecordingHeader& header() const override { return opened_.header; }

  void Read(const RecordingSelection& selection, Matrix& X) override {
    HDRTYPE* hdr = hdr_.get();
    for (int32_t index : selection.channels) {
      if (hdr->CHANNEL[opened_.biosig_index[index]].SPR != hdr->SPR) {
        throw RecordingError("channels sampled below the file's highest rate are read from EDF and BDF files "
                             "only; convert this " + opened_.header.format + " file to one of them first");
      }
    }
    // Only the channels selected are read; BioSig returns them in file order.
    std::vector<int32_t> order(selection.channels.begin(), selection.channels.end());
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    for (int32_t k = 0; k < hdr->NS; ++k) hdr->CHANNEL[k].OnOff = 0;
    for (int32_t index : order) hdr->CHANNEL[opened_.biosig_index[index]].OnOff = 1;
    hdr->FLAG.ROW_BASED_CHANNELS = 0;
    const std::size_t records = std::max<int64_t>(hdr->NRec, 0);
    if (sread(nullptr, 0, records, hdr) != records || hdr->AS.B4C_ERRNUM != B4C_NO_ERROR) {
      throw RecordingError("BioSig can't read the samples: the file is shorter than its header says");
    }
    const std::size_t rows = hdr->data.size[0];
    Create1(static_cast<int32_t>(selection.count), static_cast<int32_t>(selection.channels.size()), X);
    for (std::size_t j = 0; j < selection.channels.size(); ++j) {
      const std::size_t column = std::lower_bound(order.begin(), order.end(), selection.channels[j]) - order.begin();
      const double* values = hdr->data.block + column * rows;
      for (int32_t i = 1; i <= X.NR; ++i) {
        const double value = values[selection.first + i - 1];
        if (!std::isfinite(value)) {
          throw RecordingError("channel " + opened_.header.channels[selection.channels[j]].name + ", sample " +
                               std::to_string(selection.first + i) + ": not a finite number");
        }
        X[i][static_cast<int32_t>(j) + 1] = value;
      }
    }
  }

 private:
  Header hdr_;
  OpenedHeader opened_;
};

}  // namespace

std::unique_ptr<RecordingReader> OpenBiosig(const std::string& path) {
  Header hdr = OpenHeader(path);
  OpenedHeader opened = Describe(hdr.get());
  if (hdr->TYPE == EDF || hdr->TYPE == BDF) return std::make_unique<RecordReader>(path, hdr.get(), std::move(opened));
  return std::make_unique<WholeReader>(std::move(hdr), std::move(opened));
}

}  // namespace arflow
