#pragma once

// A result file being written: 8-bit text whose every line ends with CR LF,
// its numbers in value fields. The file is created, or emptied if it exists,
// when the ResultFile is made; it goes out through a buffer, so it is complete
// only once closed. A ResultFile that is destroyed before Close, as when a
// fault interrupts the writing, writes out what it holds and closes the file
// without reporting.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/file_descriptor.h"
#include "toolkit/real.h"

namespace arflow {

class ResultFile {
 public:
  // Throws FileError ("can't create ...") when the file cannot be created,
  // also when a symbolic link stands at the path: it is never followed.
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

  // Writes out the buffer and closes the file; FileError ("can't write ..."
  // or "can't close ...") on failure. Call once.
  void Close();

 private:
  static constexpr std::size_t kBufferSize = std::size_t{64} * 1024;

  void MakeRoom(std::size_t size);
  void Flush();

  std::string path_;
  FileDescriptor file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool open_ = false;
};

}  // namespace arflow
