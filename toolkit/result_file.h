#pragma once

// A result file being written: 8-bit text whose every line ends with CR LF,
// its numbers in value fields. It goes through a buffer to a temporary beside
// its name, and takes the place of the file at that name only when its batch
// commits (toolkit/result_batch.h): the batch that the making thread writes
// into, or else a batch of its own, committed at Close. A ResultFile that is
// destroyed before Close, as when a fault interrupts the writing, removes its
// temporary, so the file at the name stays as it was. A device or a pipe at
// the name can't be replaced and is written directly.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/file_descriptor.h"
#include "toolkit/real.h"
#include "toolkit/sync_ahead.h"

namespace arflow {

class ResultBatch;

class ResultFile {
 public:
  // Throws FileError ("can't create ...", naming the path) when the file
  // can't be created beside the path, when a folder stands at the path, or
  // when the file there may not be written. A link at the path is replaced,
  // never followed.
  explicit ResultFile(const std::string& path);
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;
  ~ResultFile();

  // These throw FileError ("can't write ...") when the buffer cannot be
  // written out.
  void Write(std::string_view text);
  // One blank and the value text of x.
  void WriteValueField(real x);
  void EndLine();

  // Writes out the buffer; the file is then part of its batch, which syncs
  // it to the disk before it puts it in place, or, with a batch of its own,
  // in place. FileError ("can't write ...", "can't close ..." or "can't
  // replace ...") on failure, and then the file at the path stays as it was.
  // Call once.
  void Close();

 private:
  static constexpr std::size_t kBufferSize = std::size_t{64} * 1024;

  void MakeRoom(std::size_t size);
  void Flush();
  // Closes the file and removes the temporary.
  void Abandon();

  std::string path_;  // the final name, the one the messages name
  std::string folder_;
  std::string temporary_;  // empty when the path is written directly
  std::unique_ptr<ResultBatch> own_batch_;
  ResultBatch* batch_ = nullptr;
  FileDescriptor file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool open_ = false;
  SyncAhead sync_ahead_;
};

}  // namespace arflow
