/*
 * Turns recording headers and read selections into byte strings and back, and sends tagged,
 * length-prefixed messages over a socket. Encoder appends each field's raw bytes, a text as a
 * 64-bit length then its characters; Decoder takes them back in the same order, and a shortfall
 * makes it return zero values and mark itself broken instead of reading past the end. The decoders
 * refuse counts, trailing bytes and indices that the encoders could not have produced.
 */
#include "toolkit/reader_protocol.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <type_traits>

namespace arflow {

namespace {

class Encoder {
 public:
  template <typename T>
  void Put(T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void PutText(const std::string& text) {
    Put<uint64_t>(text.size());
    bytes_ += text;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Reads what an Encoder wrote; false once anything was missing.
class Decoder {
 public:
  explicit Decoder(const std::string& bytes) : bytes_(bytes) {}

  template <typename T>
  T Take() {
    T value{};
    // at_ never passes the size, so this subtraction can't wrap; a short read leaves at_ where it
    // was, and intact_ stays false from then on.
    if (bytes_.size() - at_ < sizeof value) {
      intact_ = false;
      return value;
    }
    std::memcpy(&value, bytes_.data() + at_, sizeof value);
    at_ += sizeof value;
    return value;
  }
  std::string TakeText() {
    const auto length = Take<uint64_t>();
    // intact_ is tested first so that a length from a failed Take is never used; comparing against
    // what remains, rather than adding to at_, can't overflow.
    if (!intact_ || length > bytes_.size() - at_) {
      intact_ = false;
      return {};
    }
    std::string text = bytes_.substr(at_, length);
    at_ += length;
    return text;
  }
  bool intact() const { return intact_; }
  bool WholeAndIntact() const { return intact_ && at_ == bytes_.size(); }

 private:
  const std::string& bytes_;
  std::size_t at_ = 0;
  bool intact_ = true;
};

}  // namespace

std::string EncodeHeader(const RecordingHeader& header) {
  Encoder out;
  out.PutText(header.format);
  out.Put<uint64_t>(header.channels.size());
  for (const ChannelHeader& channel : header.channels) {
    out.PutText(channel.name);
    // A presence byte and then always a double, 0 when the rate is unknown, so every channel has
    // the same fields.
    out.Put<uint8_t>(channel.rate_hz.has_value());
    out.Put<double>(channel.rate_hz.value_or(0));
    out.Put<int64_t>(channel.samples);
    out.PutText(channel.unit);
    out.PutText(channel.type);
  }
  out.Put<uint64_t>(header.events.size());
  for (const RecordingEvent& event : header.events) {
    out.Put<int64_t>(event.onset);
    out.Put<int64_t>(event.duration);
    out.PutText(event.description);
  }
  out.Put<uint64_t>(header.trial_lengths.size());
  for (int64_t length : header.trial_lengths) out.Put<int64_t>(length);
  return out.bytes();
}

std::optional<RecordingHeader> DecodeHeader(const std::string& bytes) {
  Decoder in(bytes);
  RecordingHeader header;
  header.format = in.TakeText();
  const auto channels = in.Take<uint64_t>();
  // Every channel takes more than one byte of the message.
  if (channels > bytes.size()) return std::nullopt;
  for (uint64_t k = 0; k < channels; ++k) {
    ChannelHeader channel;
    channel.name = in.TakeText();
    const bool rate_known = in.Take<uint8_t>() != 0;
    // Read even when unknown, to stay in step with what EncodeHeader wrote.
    const auto rate = in.Take<double>();
    if (rate_known) channel.rate_hz = rate;
    channel.samples = in.Take<int64_t>();
    channel.unit = in.TakeText();
    channel.type = in.TakeText();
    // One check after all fields is enough, since any failed Take leaves intact_ false.
    if (!in.intact() || channel.samples < 0) return std::nullopt;
    header.channels.push_back(std::move(channel));
  }
  const auto events = in.Take<uint64_t>();
  // Each event takes at least 24 bytes, so a count above the message size can't be genuine.
  if (events > bytes.size()) return std::nullopt;
  for (uint64_t k = 0; k < events; ++k) {
    RecordingEvent event;
    event.onset = in.Take<int64_t>();
    event.duration = in.Take<int64_t>();
    event.description = in.TakeText();
    if (!in.intact()) return std::nullopt;
    header.events.push_back(std::move(event));
  }
  const auto trials = in.Take<uint64_t>();
  if (trials > bytes.size()) return std::nullopt;
  for (uint64_t k = 0; k < trials; ++k) {
    const auto length = in.Take<int64_t>();
    if (!in.intact() || length < 0) return std::nullopt;
    header.trial_lengths.push_back(length);
  }
  if (!in.WholeAndIntact()) return std::nullopt;
  return header;
}

std::string EncodeSelection(const RecordingSelection& selection) {
  Encoder out;
  out.Put<int64_t>(selection.first);
  out.Put<int64_t>(selection.count);
  out.Put<uint64_t>(selection.channels.size());
  for (int32_t channel : selection.channels) out.Put<int32_t>(channel);
  return out.bytes();
}

std::optional<RecordingSelection> DecodeSelection(const std::string& bytes, const RecordingHeader& header) {
  Decoder in(bytes);
  RecordingSelection selection;
  selection.first = in.Take<int64_t>();
  selection.count = in.Take<int64_t>();
  const auto channels = in.Take<uint64_t>();
  if (channels > header.channels.size()) return std::nullopt;
  for (uint64_t k = 0; k < channels; ++k) {
    const auto channel = in.Take<int32_t>();
    if (!in.intact() || channel < 0 || static_cast<std::size_t>(channel) >= header.channels.size()) return std::nullopt;
    const int64_t samples = header.channels[channel].samples;
    // Written as first > samples - count so that first + count can't overflow; with samples 100
    // and count 30, first may be 0 to 70. It is checked against each listed channel, as channels
    // may differ in length.
    if (selection.first < 0 || selection.count < 0 || selection.first > samples - selection.count) return std::nullopt;
    selection.channels.push_back(channel);
  }
  if (!in.WholeAndIntact()) return std::nullopt;
  return selection;
}

bool SendAll(int socket, const void* bytes, std::size_t size) {
  const auto* at = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t sent = ::send(socket, at, size, MSG_NOSIGNAL);
    // An interrupted send is retried; any other error, or nothing sent, gives false, and
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    at += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool SendPrefix(int socket, ReaderTag tag, uint64_t length) {
  // One tag byte, then the 8-byte length in host order.
  char prefix[1 + sizeof length];
  prefix[0] = static_cast<char>(tag);
  std::memcpy(prefix + 1, &length, sizeof length);
  return SendAll(socket, prefix, sizeof prefix);
}

bool SendMessage(int socket, ReaderTag tag, const std::string& payload) {
  return SendPrefix(socket, tag, payload.size()) && SendAll(socket, payload.data(), payload.size());
}

}  // namespace arflow
