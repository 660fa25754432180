#include "toolkit/reader_service.h"

#include <sys/socket.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/reader_protocol.h"

namespace arflow {

namespace {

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
  if (!SendPrefix(socket, ReaderTag::kSamples, static_cast<uint64_t>(X.NR) * columns * sizeof(double))) return false;
  std::vector<double> row(columns);
  for (int32_t i = 1; i <= X.NR; ++i) {
    for (int32_t j = 1; j <= X.NC; ++j) row[j - 1] = X[i][j];
    if (!SendAll(socket, row.data(), row.size() * sizeof(double))) return false;
  }
  return true;
}

// The next request, or nullopt once the parent is done or sent something
// that isn't one.
std::optional<RecordingSelection> ReceiveRequest(int socket, const RecordingHeader& header) {
  char prefix[1 + sizeof(uint64_t)];
  uint64_t length = 0;
  if (!ReceiveAll(socket, prefix, sizeof prefix)) return std::nullopt;
  std::memcpy(&length, prefix + 1, sizeof length);
  if (static_cast<ReaderTag>(prefix[0]) != ReaderTag::kRead || length > kLongestReaderMessage) return std::nullopt;
  std::string request(length, '\0');
  if (!ReceiveAll(socket, request.data(), request.size())) return std::nullopt;
  return DecodeSelection(request, header);
}

}  // namespace

int ServeReader(const ReaderOpener& open) {
  // A fault ends the program by its signal, which the parent names ("the
  // GDF reader failed (signal 8)"), also in a sanitized build, whose
  // handlers would make each fault an abort.
  for (int fault : {SIGSEGV, SIGFPE, SIGBUS, SIGILL}) std::signal(fault, SIG_DFL);
  const int socket = kReaderSocketDescriptor;
  try {
    std::unique_ptr<RecordingReader> reader;
    try {
      reader = open();
    } catch (const RecordingError& error) {
      SendMessage(socket, ReaderTag::kRefusal, error.what());
      return 0;
    }
    if (!SendMessage(socket, ReaderTag::kHeader, EncodeHeader(reader->header()))) return 0;
    while (const std::optional<RecordingSelection> selection = ReceiveRequest(socket, reader->header())) {
      Matrix X;
      bool sent = false;
      try {
        reader->Read(*selection, X);
        sent = SendSamples(socket, X);
      } catch (const RecordingError& error) {
        sent = SendMessage(socket, ReaderTag::kRefusal, error.what());
      }
      Destroy1(X);
      if (!sent) break;
    }
  } catch (const std::exception& error) {
    SendMessage(socket, ReaderTag::kRefusal, error.what());
    return 1;
  } catch (...) {
    return 1;
  }
  return 0;
}

}  // namespace arflow
