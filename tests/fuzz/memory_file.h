#pragma once

// A file that lives in memory and has a path, so that a fuzz input can be
// handed to routines that open files by name, without touching the disk.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace arflow::fuzzing {

class MemoryFile {
 public:
  MemoryFile() : fd_(::memfd_create("arflow-fuzz", MFD_CLOEXEC)) {
    if (fd_ < 0) std::abort();
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile() { ::close(fd_); }

  // Makes the file hold exactly these bytes.
  void Replace(const uint8_t* data, std::size_t size) {
    if (::ftruncate(fd_, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
      const ssize_t written = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (written <= 0) std::abort();
      done += static_cast<std::size_t>(written);
    }
  }

  const std::string& path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

// The lowest free descriptor number: it changes when a routine leaves a file
// open behind it.
inline int LowestFreeDescriptor() {
  const int probe = ::dup(0);
  ::close(probe);
  return probe;
}

}  // namespace arflow::fuzzing
