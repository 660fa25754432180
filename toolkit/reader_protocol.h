#pragma once

// The messages between arflow and its reader program (child_reader.h): each
// is a tag, the length of its payload and the payload. The header and the
// selections are encoded field by field in the machine's own byte order, as
// both ends run on the same machine.

#include <cstdint>
#include <optional>
#include <string>

#include "toolkit/recording.h"

namespace arflow {

enum class ReaderTag : uint8_t { kHeader = 'H', kSamples = 'S', kRefusal = 'E', kRead = 'R' };

// A header or a refusal is small; only the samples are long, and their
// length is known before they arrive.
inline constexpr uint64_t kLongestReaderMessage = uint64_t{64} << 20;

// The reader program's end of the socket.
inline constexpr int kReaderSocketDescriptor = 3;

std::string EncodeHeader(const RecordingHeader& header);
// nullopt for bytes that EncodeHeader can't have written.
std::optional<RecordingHeader> DecodeHeader(const std::string& bytes);

std::string EncodeSelection(const RecordingSelection& selection);
// nullopt for bytes that EncodeSelection can't have written, or for a
// selection that the reader's contract doesn't allow on header.
std::optional<RecordingSelection> DecodeSelection(const std::string& bytes, const RecordingHeader& header);

// False once the other end is gone.
bool SendAll(int socket, const void* bytes, std::size_t size);
bool SendPrefix(int socket, ReaderTag tag, uint64_t length);
bool SendMessage(int socket, ReaderTag tag, const std::string& payload);

}  // namespace arflow
