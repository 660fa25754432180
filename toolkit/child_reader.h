#pragma once

// A reader that may crash, kept out of the process: it runs in a child
// process of its own (fork, no exec), which sends the header and then the
// samples of each selection through a socket. Whatever the reader does
// there, a fault, a signal, a hang, reaches the caller as a ReaderFailure,
// and the process goes on with its next file.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "toolkit/recording.h"

namespace arflow {

// The reader's process ended or was stopped: its message stands alone, as
// "the GDF reader failed (signal 8)", without the "error in file" of a file
// that was read and refused.
class ReaderFailure : public RecordingError {
 public:
  using RecordingError::RecordingError;
};

using ReaderOpener = std::function<std::unique_ptr<RecordingReader>(const std::string& path)>;

// Long enough for a reader to decode a large recording, short enough that a
// hung one doesn't hold a batch for good.
inline constexpr std::chrono::milliseconds kChildReaderTimeLimit = std::chrono::minutes(10);

// Forks a child that calls open(path) and serves the header and the reads
// of the reader it returns; the child leaves every signal at its default
// action, writes nothing to the standard output, and ends when the returned
// reader is destroyed. reader_name names it in the messages ("GDF").
// A RecordingError in the child is thrown here with its message. A child
// that ends, or gives no answer within time_limit to one request, is stopped
// and becomes a ReaderFailure: "the GDF reader failed (signal 8)", "(exit
// status 1)", or "the GDF reader gave no answer in 600 s and was stopped";
// the reader then refuses every later call with the same failure.
std::unique_ptr<RecordingReader> OpenInChildProcess(const std::string& path, const std::string& reader_name,
                                                    const ReaderOpener& open,
                                                    std::chrono::milliseconds time_limit = kChildReaderTimeLimit);

}  // namespace arflow
