/*
 * Reads EDF, EDF+, BDF and BDF+ files. ReadEdfHeader checks the fixed part and the per-channel
 * part of the header, works out each channel's byte offset, samples per record and linear scale,
 * and sizes the data records against the file's length. OpenEdf hands that EdfLayout to
 * RecordReader, which opens the file again and checks its size again. At construction, ReadEvents
 * runs once over every record to collect annotations and trigger-code changes into the header.
 * Read then seeks to the first record a selection touches and decodes blocks of whole records;
 * both paths share the Digital and TriggerCode helpers over the same ChannelLayout.
 */
#include "toolkit/edf_reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "toolkit/channel_type.h"
#include "toolkit/edf_events.h"

namespace arflow {

namespace {

// The records read at a time: small against any recording, large enough
// that the reads stay sequential.
constexpr std::size_t kBlockBytes = std::size_t{16} << 20;

// Lets File close its stream when the unique_ptr goes, so every throw after a successful fopen
// still releases it.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Where one channel lies in a data record and how its numbers scale.
struct ChannelLayout {
  uint32_t offset = 0;  // bytes from the start of the record
  uint32_t samples_per_record = 0;
  int bytes_per_sample = 2;  // 2 for EDF's 16-bit integers, 3 for BDF's 24-bit ones
  // Physical units per digital unit; with offset_value, physical = gain * digital + offset_value.
  // Annotation channels carry 1 and 0.
  double gain = 1;
  double offset_value = 0;
  bool trigger = false;  // a trigger channel, whose values are its codes (TriggerCode)
};

// The code of a trigger channel's sample as MNE reads it: the lower 17 bits
// of the digital value in BDF, of the physical value cut to a whole number
// in EDF.
int64_t TriggerCode(const ChannelLayout& channel, double digital) {
  // BDF codes come from the raw digital value, EDF codes from the scaled one; for example gain 0.5
  // and offset 0 turn digital 6 into code 3.
  const double value = channel.bytes_per_sample == 3 ? digital : channel.gain * digital + channel.offset_value;
  // The cast to int64_t is defined only for values in range, so a magnitude at or past 2^62 gives
  // code 0, and a NaN fails the comparison and gives 0 too. Truncation goes toward zero before the
  // mask, so 3.9 gives 3 and -1 keeps its two's-complement low bits, 0x1ffff.
  return std::abs(value) < 0x1p62 ? static_cast<int64_t>(value) & 0x1ffff : 0;
}

// The header as read, the channels kept in the file's order.
struct OpenedHeader {
  RecordingHeader header;
  std::vector<ChannelLayout> layout;  // of each kept channel
};

// Leaves the stream at its end, so every caller seeks before reading; gives -1 when the seek
// fails.
int64_t FileSize(std::FILE* file) {
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  return ftello(file);
}

// A whole number in a header field of blanks-padded ASCII, or nothing.
std::optional<int64_t> FieldNumber(const char* field, std::size_t width) {
  // Blanks are trimmed from both ends only; any other character, a sign or a point included, gives
  // nothing, as does an all-blank field. So " 12 " gives 12 and "-1" gives nothing, which
  // ReadEdfHeader relies on to handle a record count of -1 apart.
  const std::string text(field, width);
  const std::size_t first = text.find_first_not_of(' ');
  const std::size_t last = text.find_last_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  int64_t value = 0;
  for (std::size_t i = first; i <= last; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

[[noreturn]] void RefuseLength(int64_t records, int64_t record_bytes, int64_t header_bytes, int64_t size) {
  // Reports how many whole records the file does hold, 0 when it ends inside the header;
  // record_bytes is nonzero wherever this is called.
  const int64_t whole = size < header_bytes ? 0 : (size - header_bytes) / record_bytes;
  throw RecordingError("the header promises " + std::to_string(records) + " data records of " +
                       std::to_string(record_bytes) + " bytes after its " + std::to_string(header_bytes) +
                       "-byte header, but the file holds " + std::to_string(whole) + " whole records (" +
                       std::to_string(size) + " bytes in all): it is cut short or its header is wrong");
}

// A decimal number in a header field, or nothing.
std::optional<double> FieldDecimal(const std::string& header, std::size_t at, std::size_t width) {
  std::string text = header.substr(at, width);
  // When the field is all blanks, find_last_not_of gives npos and npos + 1 is 0, so this erase
  // empties it and the empty test below refuses it.
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, text.find_first_not_of(' '));
  double value = 0;
  // The whole trimmed text must be consumed and the value finite: "-3276.8" gives -3276.8, while
  // "1e999" is out of range and gives nothing.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// The layout of an EDF or BDF file, as its header states it.
struct EdfLayout {
  OpenedHeader opened;
  std::vector<ChannelLayout> annotations;  // the annotation channels of EDF+ and BDF+
  int64_t header_bytes = 0;
  int64_t record_bytes = 0;
  int64_t records = 0;
};

// The header, checked field by field before any of it is used. Nothing when
// the file has neither format's mark.
std::optional<EdfLayout> ReadEdfHeader(const std::string& path) {
  // The header is read through its own stream, closed when this returns; RecordReader opens the
  // file again for the data.
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) throw RecordingError("can't open the file: " + std::string(std::strerror(errno)));
  char fixed[256];
  const std::size_t read = std::fread(fixed, 1, sizeof fixed, file.get());
  // The first 8 bytes tell the format: EDF's version field of "0" and blanks, or BDF's 0xFF and
  // BIOSEMI. A shorter or otherwise marked file gives nothing, so OpenEdf reports the format as
  // unknown rather than as broken.
  const bool edf = read >= 8 && std::memcmp(fixed, "0       ", 8) == 0;
  const bool bdf = read >= 8 && std::memcmp(fixed, "\xff" "BIOSEMI", 8) == 0;
  if (!edf && !bdf) return std::nullopt;
  if (read != sizeof fixed) throw RecordingError("the file ends inside the 256 bytes of the header's fixed part");
  const std::optional<int64_t> channels = FieldNumber(fixed + 252, 4);
  const std::optional<int64_t> header_bytes = FieldNumber(fixed + 184, 8);
  const int64_t size = FileSize(file.get());
  // The header holds 256 bytes of fixed part and 256 per channel, so 3 channels need exactly 1024
  // header bytes, and the file must hold at least that many.
  if (!channels || *channels < 1 || !header_bytes || *header_bytes != 256 * (*channels + 1) || size < *header_bytes) {
    throw RecordingError("the " + std::string(edf ? "EDF" : "BDF") + " header is broken: its channel count \"" +
                         std::string(fixed + 252, 4) + "\" and header length \"" + std::string(fixed + 184, 8) +
                         "\" don't agree with each other or with the file's " + std::to_string(size) + " bytes");
  }
  // The formats allow ASCII 32 to 126 in the header, past BDF's first byte.
  std::string header(static_cast<std::size_t>(*header_bytes), ' ');
  // Rereads from offset 0 so that offsets into the string are the format's own, the fixed part
  // included.
  if (fseeko(file.get(), 0, SEEK_SET) != 0 || std::fread(header.data(), 1, header.size(), file.get()) != header.size()) {
    throw RecordingError("can't read the header");
  }
  // BDF's first byte is 0xFF, so the printable check starts after it.
  for (std::size_t i = bdf ? 1 : 0; i < header.size(); ++i) {
    const auto byte = static_cast<unsigned char>(header[i]);
    if (byte < 32 || byte > 126) {
      throw RecordingError("the " + std::string(edf ? "EDF" : "BDF") + " header holds the byte " +
                           std::to_string(byte) + " at offset " + std::to_string(i) +
                           ", where the format allows printable ASCII only");
    }
  }
  // The data records' size from the samples per record of every channel,
  // and the records the file holds of it.
  const int64_t ns = *channels;
  int64_t record_bytes = 0;
  for (int64_t k = 0; k < ns; ++k) {
    // The channel part holds each field for all channels in turn, so the samples-per-record field
    // of channel k starts at 256 + 216 ns + 8 k.
    const std::optional<int64_t> samples = FieldNumber(header.data() + 256 + ns * 216 + 8 * k, 8);
    // FieldNumber accepts only a run of digits, so a negative count can't pass; counts above 2^24
    // per record are refused as well.
    if (!samples || *samples > 1 << 24) {
      throw RecordingError("channel " + std::to_string(k + 1) + ": its samples per record \"" +
                           header.substr(256 + ns * 216 + 8 * k, 8) + "\" are not a whole number");
    }
    // EDF stores 2 bytes a sample, BDF 3; two EDF channels of 256 and 10 samples give 532-byte
    // records.
    record_bytes += *samples * (edf ? 2 : 3);
  }
  if (record_bytes == 0) throw RecordingError("the header gives its data records no samples");
  const std::string stated(fixed + 236, 8);
  // A count of -1, for a recording of unknown length, fails FieldNumber and is handled in the else
  // branch.
  const std::optional<int64_t> records = FieldNumber(fixed + 236, 8);
  if (records) {
    // The division test comes first so that records * record_bytes can't overflow in the
    // exact-size test; 1024 header bytes and 10 records of 532 bytes need exactly 6344 bytes.
    if (*records > (size - *header_bytes) / record_bytes || size != *header_bytes + *records * record_bytes) {
      RefuseLength(*records, record_bytes, *header_bytes, size);
    }
  } else if (stated.find_first_not_of(' ', 2) != std::string::npos || stated.substr(0, 2) != "-1" ||
             (size - *header_bytes) % record_bytes != 0) {
    // Only "-1" followed by blanks stands for an unknown count, and then the bytes after the
    // header must divide into whole records, whose number becomes the count.
    throw RecordingError("the record count \"" + stated + "\" is not a whole number, or -1 for a file of whole records");
  }

  EdfLayout layout;
  layout.header_bytes = *header_bytes;
  layout.record_bytes = record_bytes;
  layout.records = records ? *records : (size - *header_bytes) / record_bytes;
  layout.opened.header.format = edf ? "edf" : "bdf";
  // The duration of a data record in seconds; each channel's rate is its samples per record over
  // it, and a missing or non-positive duration leaves the rates unset.
  const std::optional<double> seconds = FieldDecimal(header, 244, 8);
  int64_t offset = 0;
  for (int64_t k = 0; k < ns; ++k) {
    // The offset of the field at `at`, `width` bytes wide, for channel k: with 3 channels the
    // physical minimum of the third lies at 256 + 312 + 16 = 584.
    const auto field = [&](int64_t at, int64_t width) { return static_cast<std::size_t>(256 + at * ns + width * k); };
    std::string name = header.substr(field(0, 16), 16);
    name.erase(name.find_last_not_of(' ') + 1);
    // Dereferenced without a check because the earlier loop already validated this same field for
    // every channel.
    const int64_t samples = *FieldNumber(header.data() + field(216, 8), 8);
    // Offsets count every channel, annotation channels included, since each of them takes its
    // bytes in the record.
    const int64_t channel_offset = offset;
    offset += samples * (edf ? 2 : 3);
    // Annotation channels become events, not signal columns: they enter neither header.channels
    // nor layout, so channel indexes in a selection skip them.
    if (name == "EDF Annotations" || name == "BDF Annotations") {
      layout.annotations.push_back({static_cast<uint32_t>(channel_offset), static_cast<uint32_t>(samples),
                                    edf ? 2 : 3, 1, 0});
      continue;
    }
    const std::optional<double> physical_min = FieldDecimal(header, field(104, 8), 8);
    const std::optional<double> physical_max = FieldDecimal(header, field(112, 8), 8);
    const std::optional<double> digital_min = FieldDecimal(header, field(120, 8), 8);
    const std::optional<double> digital_max = FieldDecimal(header, field(128, 8), 8);
    // A digital range that is empty, reversed or NaN gives no gain.
    if (!physical_min || !physical_max || !digital_min || !digital_max || !(*digital_max > *digital_min)) {
      throw RecordingError("channel " + name + ": its physical and digital ranges give no finite scale");
    }
    // Maps digital_min to physical_min and digital_max to physical_max: digital -32768..32767 onto
    // -3276.8..3276.7 gives a gain of 0.1 and an offset of 0.
    const double gain = (*physical_max - *physical_min) / (*digital_max - *digital_min);
    const double offset_value = *physical_min - gain * *digital_min;
    // The last test bounds the gain times the largest 24-bit magnitude plus the offset, so no
    // decoded sample can come out infinite.
    if (!std::isfinite(gain) || !std::isfinite(offset_value) ||
        !std::isfinite(std::abs(gain) * 0x1p24 + std::abs(offset_value))) {
      throw RecordingError("channel " + name + ": its physical and digital ranges give no finite scale");
    }
    std::string unit = header.substr(field(96, 8), 8);
    unit.erase(unit.find_last_not_of(' ') + 1);
    const std::string type = ChannelTypeOf(name, unit);
    // Each channel's length is its samples per record times the record count.
    ChannelHeader described{name, std::nullopt, samples * layout.records, unit, type};
    if (seconds && *seconds > 0) described.rate_hz = static_cast<double>(samples) / *seconds;
    layout.opened.header.channels.push_back(std::move(described));
    // IsStimulusType marks trigger channels, whose samples Decode turns into codes instead of
    // scaling them.
    layout.opened.layout.push_back({static_cast<uint32_t>(channel_offset), static_cast<uint32_t>(samples),
                                    edf ? 2 : 3, gain, offset_value, IsStimulusType(type)});
  }
  return layout;
}

// EDF and BDF: data records of the same size follow the header.
class RecordReader : public RecordingReader {
 public:
  // The annotation channels of the layout are used only during construction, by ReadEvents.
  RecordReader(const std::string& path, EdfLayout layout)
      : opened_(std::move(layout.opened)),
        header_bytes_(layout.header_bytes),
        record_bytes_(layout.record_bytes),
        records_(layout.records) {
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) throw RecordingError("can't open the file: " + std::string(std::strerror(errno)));
    // The file is opened a second time, so its size is checked again against the header's sums.
    if (FileSize(file_.get()) != int64_t{header_bytes_} + records_ * record_bytes_) {
      throw RecordingError("the file changed while it was opened");
    }
    // Must follow the open and the size check. It reads the whole data part once and leaves the
    // stream anywhere, which Read tolerates because it seeks before reading.
    ReadEvents(layout.annotations);
  }

  const RecordingHeader& header() const override { return opened_.header; }

  void Read(const RecordingSelection& selection, Matrix& X) override {
    Create1(static_cast<int32_t>(selection.count), static_cast<int32_t>(selection.channels.size()), X);
    if (selection.count == 0) return;
    // Records are located by the first selected channel's samples per record, so selection.first
    // and count are in that channel's samples, and every selected channel must have as many per
    // record.
    const int64_t per_record = opened_.layout[selection.channels.front()].samples_per_record;
    const int64_t first_record = selection.first / per_record;
    // With 256 samples per record, first 300 and count 500 span records 1 to 3, so end_record is
    // 4.
    const int64_t end_record = (selection.first + selection.count - 1) / per_record + 1;
    // A block holds as many whole records as fit in kBlockBytes, and at least one even when a
    // record is larger.
    const int64_t block_records = std::max<int64_t>(1, static_cast<int64_t>(kBlockBytes / record_bytes_));
    // The buffer is no larger than the records the window needs.
    std::vector<unsigned char> block(static_cast<std::size_t>(std::min(block_records, end_record - first_record)) *
                                     record_bytes_);
    if (fseeko(file_.get(), header_bytes_ + first_record * record_bytes_, SEEK_SET) != 0) Unreadable();
    for (int64_t record = first_record; record < end_record; record += block_records) {
      const int64_t count = std::min(block_records, end_record - record);
      const std::size_t bytes = static_cast<std::size_t>(count) * record_bytes_;
      if (std::fread(block.data(), 1, bytes, file_.get()) != bytes) Unreadable();
      for (int64_t r = 0; r < count; ++r) {
        // record + r is the record's number in the file, so its first sample is that number times
        // per_record.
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
    // With 256 per record and a window of 300..799, record 1 (samples 256..511) yields m from 44
    // to 256, and record 3 (768..1023) yields m from 0 to 32.
    const int64_t per_record = opened_.layout[selection.channels.front()].samples_per_record;
    const int64_t from = std::max<int64_t>(0, selection.first - first_sample);
    const int64_t to = std::min<int64_t>(per_record, selection.first + selection.count - first_sample);
    for (int64_t m = from; m < to; ++m) {
      // Rows and columns of X are indexed from 1 here, so the window's first sample goes to row 1.
      const PVector& row = X[static_cast<int32_t>(first_sample + m - selection.first) + 1];
      for (std::size_t j = 0; j < selection.channels.size(); ++j) {
        const ChannelLayout& channel = opened_.layout[selection.channels[j]];
        const double digital = Digital(record + channel.offset, m, channel.bytes_per_sample);
        row[static_cast<int32_t>(j) + 1] = channel.trigger ? static_cast<double>(TriggerCode(channel, digital))
                                                           : channel.gain * digital + channel.offset_value;
      }
    }
  }

  // Little-endian two's complement, 16 or 24 bits.
  static double Digital(const unsigned char* bytes, int64_t m, int bytes_per_sample) {
    if (bytes_per_sample == 2) {
      const unsigned char* p = bytes + 2 * m;
      // The cast to int16_t sign-extends, so the bytes 0xFF 0xFF give -1.
      return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
    }
    const unsigned char* p = bytes + 3 * m;
    const int32_t value = p[0] | p[1] << 8 | p[2] << 16;
    // A value with bit 23 set is negative: 0xFFFFFF becomes 16777215 - 16777216 = -1.
    return value >= 1 << 23 ? value - (1 << 24) : value;
  }

  // The annotations and the codes of the trigger channels, in one pass
  // over the records when the file has either. The onsets count the samples
  // of the fastest signal channel (MNE's sampling rate).
  void ReadEvents(const std::vector<ChannelLayout>& annotations) {
    RecordingHeader& header = opened_.header;
    std::vector<std::size_t> triggers;
    // Indexes into header.channels also index opened_.layout, since ReadEdfHeader appends to both
    // together.
    for (std::size_t k = 0; k < header.channels.size(); ++k) {
      if (IsStimulusType(header.channels[k].type)) triggers.push_back(k);
    }
    if (annotations.empty() && triggers.empty()) return;
    // rate stays 0 when no signal channel has a rate, which puts every annotation at sample 0 with
    // duration 0.
    double rate = 0;
    for (const ChannelHeader& channel : header.channels) {
      if (!IsStimulusType(channel.type) && channel.rate_hz) rate = std::max(rate, *channel.rate_hz);
    }
    std::vector<std::vector<int64_t>> codes(triggers.size());
    std::vector<EdfAnnotation> notes;
    const int64_t block_records = std::max<int64_t>(1, static_cast<int64_t>(kBlockBytes / record_bytes_));
    // A file of zero records leaves the buffer empty and the loop unrun.
    std::vector<unsigned char> block(static_cast<std::size_t>(std::min(block_records, records_)) * record_bytes_);
    if (fseeko(file_.get(), header_bytes_, SEEK_SET) != 0) Unreadable();
    for (int64_t record = 0; record < records_; record += block_records) {
      const int64_t count = std::min(block_records, records_ - record);
      const std::size_t bytes = static_cast<std::size_t>(count) * record_bytes_;
      if (std::fread(block.data(), 1, bytes, file_.get()) != bytes) Unreadable();
      for (int64_t r = 0; r < count; ++r) {
        const unsigned char* data = block.data() + static_cast<std::size_t>(r) * record_bytes_;
        for (const ChannelLayout& channel : annotations) {
          const std::string_view text(reinterpret_cast<const char*>(data + channel.offset),
                                      static_cast<std::size_t>(channel.samples_per_record) * channel.bytes_per_sample);
          // Records are numbered from 1 for ParseEdfAnnotations' messages.
          for (EdfAnnotation& note : ParseEdfAnnotations(text, record + r + 1)) notes.push_back(std::move(note));
        }
        for (std::size_t t = 0; t < triggers.size(); ++t) {
          const ChannelLayout& channel = opened_.layout[triggers[t]];
          for (uint32_t m = 0; m < channel.samples_per_record; ++m) {
            // Every trigger sample of the file is kept before AppendCodeChanges compares
            // neighbours, so a change across two records is still seen.
            codes[t].push_back(TriggerCode(channel, Digital(data + channel.offset, m, channel.bytes_per_sample)));
          }
        }
      }
    }
    for (const std::vector<int64_t>& channel_codes : codes) AppendCodeChanges(channel_codes, header.events);
    for (const EdfAnnotation& note : notes) {
      // The bound keeps llround within int64_t, and the negated form also refuses NaN.
      if (!(std::abs(note.onset_s * rate) < 0x1p62) || !(note.duration_s * rate < 0x1p62)) {
        throw RecordingError("the annotation \"" + note.text.substr(0, 40) + "\" lies beyond any sample");
      }
      // An annotation at 1.5 s with a fastest signal rate of 256 Hz lands at sample 384.
      header.events.push_back({std::llround(note.onset_s * rate), std::llround(note.duration_s * rate), note.text});
    }
    // Stable, so events at the same sample keep the order they were appended in: trigger changes
    // first, then annotations in file order.
    std::stable_sort(header.events.begin(), header.events.end(),
                     [](const RecordingEvent& a, const RecordingEvent& b) { return a.onset < b.onset; });
  }

  // errno is reported only when the stream's error flag is set; otherwise the short read means the
  // file ended.
  [[noreturn]] void Unreadable() const {
    throw RecordingError("can't read the data records: " +
                         std::string(std::ferror(file_.get()) ? std::strerror(errno) : "the file ends early"));
  }

  OpenedHeader opened_;
  int64_t header_bytes_;
  int64_t record_bytes_;
  int64_t records_;
  // The stream shared by ReadEvents and Read; each of them seeks before it reads.
  File file_;
};

}  // namespace

// The header is parsed in full before RecordReader opens the file again.
std::unique_ptr<RecordingReader> OpenEdf(const std::string& path) {
  std::optional<EdfLayout> layout = ReadEdfHeader(path);
  if (!layout) {
    throw RecordingError("neither an EDF nor a BDF file: it doesn't begin with the mark of either; for another "
                         "format that BioSig reads, give --format biosig");
  }
  return std::make_unique<RecordReader>(path, std::move(*layout));
}

}  // namespace arflow
