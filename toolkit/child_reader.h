#pragma once

// A reader that may crash, kept out of the process: it runs in a program of
// its own (arflow-reader, reader/main.cpp), started for each recording, which
// sends the header and then the samples of each selection through a socket.
// Whatever the reader does there, a fault, a signal, a hang, reaches the
// caller as a ReaderFailure, and the process goes on with its next file.
// The program is started by fork and exec, never fork alone: a child forked
// from a process with threads may find a lock (the allocator's among them)
// held by a thread that doesn't exist there, and hang for good.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/recording.h"

namespace arflow {

// The reader's process ended or was stopped: its message stands alone, as
// "the GDF reader failed (signal 8)", without the "error in file" of a file
// that was read and refused.
class ReaderFailure : public RecordingError {
 public:
  using RecordingError::RecordingError;
};

// Long enough for a reader to decode a large recording, short enough that a
// hung one doesn't hold a batch for good.
inline constexpr std::chrono::milliseconds kChildReaderTimeLimit = std::chrono::minutes(10);

// What to start: the program's path, the arguments after its name, and the
// reader's name in the messages ("GDF").
struct ReaderCommand {
  std::string program;
  std::vector<std::string> arguments;
  std::string reader_name;
};

// Starts the program with its end of the socket at kReaderSocketDescriptor
// (reader_protocol.h), every signal at its default action, the standard
// output on /dev/null and no other descriptor of this process; it is served
// by ServeReader (reader_service.h) and stopped when the returned reader is
// destroyed. A RecordingError in the program is thrown here with its
// message. A program that can't start, that ends, or that gives no answer
// within time_limit to one request is stopped and becomes a ReaderFailure:
// "the GDF reader failed (signal 8)", "(exit status 1)", or "the GDF reader
// gave no answer in 600 s and was stopped"; the reader then refuses every
// later call with the same failure.
std::unique_ptr<RecordingReader> OpenInChildProcess(const ReaderCommand& command,
                                                    std::chrono::milliseconds time_limit = kChildReaderTimeLimit);

}  // namespace arflow
