#include "toolkit/child_reader.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <type_traits>
#include <vector>

namespace arflow {

namespace {

// Each message is a tag, the length of its payload and the payload.
enum class Tag : uint8_t { kHeader = 'H', kSamples = 'S', kRefusal = 'E', kRead = 'R' };

// A header or a refusal is small; only the samples are long, and their
// length is known before they arrive.
constexpr uint64_t kLongestMessage = uint64_t{64} << 20;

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

std::string EncodeHeader(const RecordingHeader& header) {
  Encoder out;
  out.PutText(header.format);
  out.Put<uint64_t>(header.channels.size());
  for (const ChannelHeader& channel : header.channels) {
    out.PutText(channel.name);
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
    const auto rate = in.Take<double>();
    if (rate_known) channel.rate_hz = rate;
    channel.samples = in.Take<int64_t>();
    channel.unit = in.TakeText();
    channel.type = in.TakeText();
    if (!in.intact() || channel.samples < 0) return std::nullopt;
    header.channels.push_back(std::move(channel));
  }
  const auto events = in.Take<uint64_t>();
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

// The child checks a selection as the reader's contract asks of its caller.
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
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    at += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool SendPrefix(int socket, Tag tag, uint64_t length) {
  char prefix[1 + sizeof length];
  prefix[0] = static_cast<char>(tag);
  std::memcpy(prefix + 1, &length, sizeof length);
  return SendAll(socket, prefix, sizeof prefix);
}

bool SendMessage(int socket, Tag tag, const std::string& payload) {
  return SendPrefix(socket, tag, payload.size()) && SendAll(socket, payload.data(), payload.size());
}

// --- The child ---

// Blocking reads of the parent's requests: false at the end of the socket.
bool ReceiveAll(int socket, void* bytes, std::size_t size) {
  auto* at = static_cast<char*>(bytes);
  while (size > 0) {
    const ssize_t got = ::recv(socket, at, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool SendSamples(int socket, const Matrix& X) {
  const uint64_t columns = X.NR > 0 ? static_cast<uint64_t>(X.NC) : 0;
  if (!SendPrefix(socket, Tag::kSamples, static_cast<uint64_t>(X.NR) * columns * sizeof(double))) return false;
  std::vector<double> row(columns);
  for (int32_t i = 1; i <= X.NR; ++i) {
    for (int32_t j = 1; j <= X.NC; ++j) row[j - 1] = X[i][j];
    if (!SendAll(socket, row.data(), row.size() * sizeof(double))) return false;
  }
  return true;
}

[[noreturn]] void ServeAndExit(int socket, const std::string& path, const ReaderOpener& open) {
  // A crash must end the child with its signal, whatever handlers the
  // parent installed (a sanitizer's among them), and the standard output
  // belongs to the parent's results.
  for (int fault : {SIGSEGV, SIGFPE, SIGBUS, SIGILL, SIGABRT}) std::signal(fault, SIG_DFL);
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) ::dup2(null, STDOUT_FILENO);
  int status = 0;
  try {
    std::unique_ptr<RecordingReader> reader;
    try {
      reader = open(path);
    } catch (const RecordingError& error) {
      SendMessage(socket, Tag::kRefusal, error.what());
      ::_exit(0);
    }
    if (!SendMessage(socket, Tag::kHeader, EncodeHeader(reader->header()))) ::_exit(0);
    for (;;) {
      char prefix[1 + sizeof(uint64_t)];
      uint64_t length = 0;
      if (!ReceiveAll(socket, prefix, sizeof prefix)) break;
      std::memcpy(&length, prefix + 1, sizeof length);
      if (static_cast<Tag>(prefix[0]) != Tag::kRead || length > kLongestMessage) break;
      std::string request(length, '\0');
      if (!ReceiveAll(socket, request.data(), request.size())) break;
      const std::optional<RecordingSelection> selection = DecodeSelection(request, reader->header());
      if (!selection) break;
      Matrix X;
      bool sent = false;
      try {
        reader->Read(*selection, X);
        sent = SendSamples(socket, X);
      } catch (const RecordingError& error) {
        sent = SendMessage(socket, Tag::kRefusal, error.what());
      }
      Destroy1(X);
      if (!sent) break;
    }
  } catch (const std::exception& error) {
    SendMessage(socket, Tag::kRefusal, error.what());
    status = 1;
  } catch (...) {
    status = 1;
  }
  // _exit, not exit: the parent's atexit handlers, static destructors and
  // buffered output are the parent's.
  ::_exit(status);
}

// --- The parent ---

std::string SecondsText(std::chrono::milliseconds time) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(time.count()) / 1000);
  return text;
}

class ChildReader : public RecordingReader {
 public:
  ChildReader(pid_t child, int socket, std::string reader_name, std::chrono::milliseconds time_limit)
      : child_(child), socket_(socket), reader_name_(std::move(reader_name)), time_limit_(time_limit) {}

  ChildReader(const ChildReader&) = delete;
  ChildReader& operator=(const ChildReader&) = delete;

  // The child has nothing to finish: it is stopped, not asked to end.
  ~ChildReader() override { Stop(); }

  // Throws as OpenInChildProcess says.
  void ReceiveHeader() {
    const std::string payload = Receive(Tag::kHeader, kLongestMessage);
    std::optional<RecordingHeader> header = DecodeHeader(payload);
    if (!header) Fail("sent a header that doesn't decode");
    header_ = std::move(*header);
  }

  const RecordingHeader& header() const override { return header_; }

  void Read(const RecordingSelection& selection, Matrix& X) override {
    if (!failure_.empty()) throw ReaderFailure(failure_);
    const auto columns = static_cast<uint64_t>(selection.channels.size());
    const std::string request = EncodeSelection(selection);
    if (!SendPrefix(socket_, Tag::kRead, request.size()) || !SendAll(socket_, request.data(), request.size())) {
      Failed();
    }
    const auto deadline = std::chrono::steady_clock::now() + time_limit_;
    const uint64_t length = ReceivePrefix(Tag::kSamples, deadline);
    const uint64_t expected = columns == 0 ? 0 : static_cast<uint64_t>(selection.count) * columns * sizeof(double);
    if (length != expected) Fail("sent " + std::to_string(length) + " bytes of samples for " +
                                 std::to_string(expected));
    Create1(static_cast<int32_t>(selection.count), static_cast<int32_t>(columns), X);
    std::vector<double> row(columns);
    for (int32_t i = 1; i <= X.NR; ++i) {
      ReceiveAllBefore(row.data(), row.size() * sizeof(double), deadline);
      for (int32_t j = 1; j <= X.NC; ++j) X[i][j] = row[j - 1];
    }
  }

 private:
  using Deadline = std::chrono::steady_clock::time_point;

  // The payload of the next message, which must carry tag; a refusal is
  // thrown as the RecordingError it was in the child.
  std::string Receive(Tag tag, uint64_t longest) {
    const Deadline deadline = std::chrono::steady_clock::now() + time_limit_;
    const uint64_t length = ReceivePrefix(tag, deadline);
    if (length > longest) Fail("sent a message of " + std::to_string(length) + " bytes");
    std::string payload(length, '\0');
    ReceiveAllBefore(payload.data(), payload.size(), deadline);
    return payload;
  }

  uint64_t ReceivePrefix(Tag tag, Deadline deadline) {
    char prefix[1 + sizeof(uint64_t)];
    uint64_t length = 0;
    ReceiveAllBefore(prefix, sizeof prefix, deadline);
    std::memcpy(&length, prefix + 1, sizeof length);
    const auto received = static_cast<Tag>(prefix[0]);
    if (received == Tag::kRefusal) {
      if (length > kLongestMessage) Fail("sent a message of " + std::to_string(length) + " bytes");
      std::string message(length, '\0');
      ReceiveAllBefore(message.data(), message.size(), deadline);
      throw RecordingError(message);
    }
    if (received != tag) Fail("sent a message it shouldn't have");
    return length;
  }

  void ReceiveAllBefore(void* bytes, std::size_t size, Deadline deadline) {
    auto* at = static_cast<char*>(bytes);
    while (size > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready{socket_, POLLIN, 0};
      const int polled = left.count() > 0 ? ::poll(&ready, 1, static_cast<int>(std::min<int64_t>(left.count(), 1 << 30)))
                                          : 0;
      if (polled < 0 && errno == EINTR) continue;
      if (polled == 0) {
        Stop();
        Fail("gave no answer in " + SecondsText(time_limit_) + " s and was stopped");
      }
      const ssize_t got = ::recv(socket_, at, size, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) Failed();
      at += got;
      size -= static_cast<std::size_t>(got);
    }
  }

  // The child closed its end: it has ended, or ends now.
  [[noreturn]] void Failed() {
    if (child_ < 0) throw ReaderFailure(failure_);
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
    ::close(socket_);
    socket_ = -1;
    if (WIFSIGNALED(status)) Fail("failed (signal " + std::to_string(WTERMSIG(status)) + ")");
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      Fail("failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")");
    }
    Fail("ended without an answer");
  }

  [[noreturn]] void Fail(const std::string& what) {
    Stop();
    failure_ = "the " + reader_name_ + " reader " + what;
    throw ReaderFailure(failure_);
  }

  void Stop() noexcept {
    if (child_ >= 0) {
      ::kill(child_, SIGKILL);
      while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
      }
      child_ = -1;
    }
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
  }

  pid_t child_;
  int socket_;
  std::string reader_name_;
  std::chrono::milliseconds time_limit_;
  RecordingHeader header_;
  std::string failure_;  // once the child has failed
};

}  // namespace

std::unique_ptr<RecordingReader> OpenInChildProcess(const std::string& path, const std::string& reader_name,
                                                    const ReaderOpener& open, std::chrono::milliseconds time_limit) {
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    throw RecordingError("can't start the " + reader_name + " reader: " + std::strerror(errno));
  }
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(sockets[0]);
    ::close(sockets[1]);
    throw RecordingError("can't start the " + reader_name + " reader: " + std::strerror(error));
  }
  if (child == 0) {
    ::close(sockets[0]);
    // The child holds none of the parent's other files open: not its
    // results being written, nor another child's socket.
    const auto socket = static_cast<unsigned>(sockets[1]);
    if (socket > 3) ::close_range(3, socket - 1, 0);
    ::close_range(socket + 1, ~0U, 0);
    ServeAndExit(sockets[1], path, open);
  }
  ::close(sockets[1]);
  auto reader = std::make_unique<ChildReader>(child, sockets[0], reader_name, time_limit);
  reader->ReceiveHeader();
  return reader;
}

}  // namespace arflow
