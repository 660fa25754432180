#pragma once

// The reader program's side of child_reader.h: it opens one recording with
// the reader it is given and serves the header and the reads of its parent
// over the socket at kReaderSocketDescriptor, until the parent closes it.

#include <functional>
#include <memory>

#include "toolkit/recording.h"

namespace arflow {

using ReaderOpener = std::function<std::unique_ptr<RecordingReader>()>;

// Leaves the signals of a fault at their default action, then sends the
// header of the reader that open returns, or the RecordingError
// that it throws, then answers each request with its samples or its
// refusal. Returns the program's exit status: 0 once the parent is done, 1
// after an exception that isn't the reader's refusal (its message sent).
int ServeReader(const ReaderOpener& open);

}  // namespace arflow
