/*
 * Runs a recording reader as a separate program and talks to it over a Unix socket pair.
 * OpenInChildProcess spawns the program with its end of the socket on kReaderSocketDescriptor,
 * then waits for the header message. Each Read sends an encoded selection and receives rows of
 * doubles, each message framed as a tag byte and an 8-byte length, all within a time limit per
 * exchange. A timeout, a malformed message or a closed socket kills and reaps the child, stores
 * the message in failure_ and throws ReaderFailure, which every later Read repeats. A refusal from
 * the child is rethrown as a RecordingError and leaves the child running.
 */
#include "toolkit/child_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "toolkit/reader_protocol.h"

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace arflow {

namespace {

std::string SecondsText(std::chrono::milliseconds time) {
  char text[32];
  // Example: a limit of 30000 ms prints as "30".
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
    const std::string payload = Receive(ReaderTag::kHeader, kLongestReaderMessage);
    std::optional<RecordingHeader> header = DecodeHeader(payload);
    if (!header) Fail("sent a header that doesn't decode");
    header_ = std::move(*header);
  }

  const RecordingHeader& header() const override { return header_; }

  void Read(const RecordingSelection& selection, Matrix& X) override {
    // Once failed, the child is stopped and the socket closed, so only the stored message is left
    // to throw.
    if (!failure_.empty()) throw ReaderFailure(failure_);
    const auto columns = static_cast<uint64_t>(selection.channels.size());
    const std::string request = EncodeSelection(selection);
    // A send that fails means the child's end is closed; Failed reaps the child and reports how it
    // ended.
    if (!SendPrefix(socket_, ReaderTag::kRead, request.size()) || !SendAll(socket_, request.data(), request.size())) {
      Failed();
    }
    // One deadline covers the whole answer, not each chunk of it.
    const auto deadline = std::chrono::steady_clock::now() + time_limit_;
    const uint64_t length = ReceivePrefix(ReaderTag::kSamples, deadline);
    // Example: 1000 samples of 4 columns give 1000 × 4 × 8 = 32000 bytes; without columns nothing
    // is expected, whatever the count.
    const uint64_t expected = columns == 0 ? 0 : static_cast<uint64_t>(selection.count) * columns * sizeof(double);
    if (length != expected) Fail("sent " + std::to_string(length) + " bytes of samples for " +
                                 std::to_string(expected));
    Create1(static_cast<int32_t>(selection.count), static_cast<int32_t>(columns), X);
    // Rows come one after another, each holding one double per selected channel in bytes as
    // received, and are copied into the 1-based X.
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
  std::string Receive(ReaderTag tag, uint64_t longest) {
    const Deadline deadline = std::chrono::steady_clock::now() + time_limit_;
    const uint64_t length = ReceivePrefix(tag, deadline);
    // The length is checked before anything is allocated.
    if (length > longest) Fail("sent a message of " + std::to_string(length) + " bytes");
    std::string payload(length, '\0');
    ReceiveAllBefore(payload.data(), payload.size(), deadline);
    return payload;
  }

  uint64_t ReceivePrefix(ReaderTag tag, Deadline deadline) {
    char prefix[1 + sizeof(uint64_t)];
    uint64_t length = 0;
    ReceiveAllBefore(prefix, sizeof prefix, deadline);
    // The length is the 8 bytes after the tag, read in this machine's byte order.
    std::memcpy(&length, prefix + 1, sizeof length);
    const auto received = static_cast<ReaderTag>(prefix[0]);
    if (received == ReaderTag::kRefusal) {
      if (length > kLongestReaderMessage) Fail("sent a message of " + std::to_string(length) + " bytes");
      std::string message(length, '\0');
      ReceiveAllBefore(message.data(), message.size(), deadline);
      // A refusal neither stops the child nor sets failure_, so later Reads still go to the child.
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
      // The wait is capped at 2^30 ms to fit poll's int; once the deadline has passed nothing is
      // polled and the limit counts as reached.
      const int polled = left.count() > 0 ? ::poll(&ready, 1, static_cast<int>(std::min<int64_t>(left.count(), 1 << 30)))
                                          : 0;
      // An interrupted wait is retried with the time then left.
      if (polled < 0 && errno == EINTR) continue;
      if (polled == 0) {
        Stop();
        Fail("gave no answer in " + SecondsText(time_limit_) + " s and was stopped");
      }
      const ssize_t got = ::recv(socket_, at, size, 0);
      if (got < 0 && errno == EINTR) continue;
      // 0 bytes means the child closed its end.
      if (got <= 0) Failed();
      at += got;
      size -= static_cast<std::size_t>(got);
    }
  }

  // The child closed its end: it has ended, or ends now.
  [[noreturn]] void Failed() {
    // The child was already reaped, so the failure stored then is thrown again.
    if (child_ < 0) throw ReaderFailure(failure_);
    int status = 0;
    // Blocks until the child has ended, to learn from its status how it ended.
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
    // Reads as, for example, "the X reader gave no answer in 30 s and was stopped", with X the
    // command's reader name.
    failure_ = "the " + reader_name_ + " reader " + what;
    throw ReaderFailure(failure_);
  }

  void Stop() noexcept {
    // SIGKILL and waitpid reap the child so none is left behind; setting child_ and socket_ to -1
    // makes a second Stop, such as the destructor's after Fail, do nothing.
    if (child_ >= 0) {
      ::kill(child_, SIGKILL);
      while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
      }
      child_ = -1;
    }
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
  }

  // -1 once the child has been reaped.
  pid_t child_;
  int socket_;
  std::string reader_name_;
  std::chrono::milliseconds time_limit_;
  RecordingHeader header_;
  std::string failure_;  // once the child has failed
};

// The parts of a posix_spawn, released however the start ends.
class SpawnSettings {
 public:
  // Gathers the file actions and signal settings for the spawn; the destructor releases both
  // whether or not the spawn works.
  explicit SpawnSettings(int child_socket) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    // dup2 clears the close-on-exec flag of the copy, also when the socket
    // already is the descriptor asked for.
    posix_spawn_file_actions_adddup2(&actions_, child_socket, kReaderSocketDescriptor);
    // The standard output belongs to this process's results.
    posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // None of this process's other files: not its results being written,
    // nor another reader's socket.
    posix_spawn_file_actions_addclosefrom_np(&actions_, kReaderSocketDescriptor + 1);
    // A crash must end the program with its signal, whatever this process
    // set up: exec ends its handlers, not what it ignores (SIGPIPE) or blocks.
    sigset_t every;
    sigfillset(&every);
    posix_spawnattr_setsigdefault(&attributes_, &every);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    // Without these flags posix_spawn ignores the default and mask set above.
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnSettings() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace

std::unique_ptr<RecordingReader> OpenInChildProcess(const ReaderCommand& command,
                                                    std::chrono::milliseconds time_limit) {
  const std::string cannot_start = "can't start the " + command.reader_name + " reader " + command.program + ": ";
  int sockets[2];
  // SOCK_CLOEXEC keeps both ends from leaking into programs started later; the child gets its end
  // only through the dup2 in SpawnSettings.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    throw RecordingError(cannot_start + std::strerror(errno));
  }
  std::vector<std::string> words{command.program};
  words.insert(words.end(), command.arguments.begin(), command.arguments.end());
  std::vector<char*> argv;
  // argv points into words, which must outlive posix_spawn.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  // The lambda keeps the settings only for the spawn call and destroys them right after.
  const int started = [&] {
    const SpawnSettings settings(sockets[1]);
    return ::posix_spawn(&child, command.program.c_str(), settings.actions(), settings.attributes(), argv.data(),
                         environ);
  }();
  ::close(sockets[1]);
  // posix_spawn returns its error number instead of setting errno.
  if (started != 0) {
    ::close(sockets[0]);
    throw RecordingError(cannot_start + std::strerror(started) + "; install arflow again");
  }
  auto reader = std::make_unique<ChildReader>(child, sockets[0], command.reader_name, time_limit);
  // If the header fails, the reader's destructor kills the child as the exception leaves this
  // function.
  reader->ReceiveHeader();
  return reader;
}

}  // namespace arflow
