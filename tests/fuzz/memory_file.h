#pragma once

// A file that lives in memory and has a path, so that a fuzz input can be
// handed to routines that open files by name, without touching the disk. It
// is an ordinary file of /dev/shm, since the result writers refuse to write
// through the symbolic links of /proc/self/fd; without /dev/shm it falls
// back to the temporary folder.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace arflow::fuzzing {

class MemoryFile {
 public:
  MemoryFile() : path_("/dev/shm/arflow-fuzz-XXXXXX") {
    fd_ = ::mkstemp(path_.data());
    if (fd_ < 0) {
      path_ = (std::filesystem::temp_directory_path() / "arflow-fuzz-XXXXXX").string();
      fd_ = ::mkstemp(path_.data());
    }
    if (fd_ < 0) std::abort();
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }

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
  std::string path_;
  int fd_;
};

// The lowest free descriptor number: it changes when a routine leaves a file
// open behind it.
inline int LowestFreeDescriptor() {
  const int probe = ::dup(0);
  ::close(probe);
  return probe;
}

}  // namespace arflow::fuzzing
