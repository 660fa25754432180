#pragma once

// A POSIX file descriptor that closes itself: the one place where the sample
// reader and the result writers meet the system's file calls. Every call
// reports failure as the system's error number, which the callers turn into
// messages naming the file.

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace arflow {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  ~FileDescriptor();

  // Open an existing file, read only, under the whole path. A folder is
  // refused (EISDIR), and so is a path holding a NUL byte (EINVAL), which
  // would otherwise name a different file. Returns 0 or the error number.
  int OpenForReading(const std::string& path);
  // Create the file, or empty it if it exists, write only; the same refusals.
  // A symbolic link at the path is not followed but refused (ELOOP): a result
  // must never land wherever a link points, the input file among them.
  int CreateForWriting(const std::string& path);
  // Create a file that must not exist yet (EEXIST otherwise), write only,
  // with the permissions `mode` leaves after the umask; the same refusals.
  int CreateNew(const std::string& path, unsigned mode = 0666);
  // Open a folder, to sync or lock it; a symbolic link is followed.
  int OpenFolder(const std::string& path);

  // Up to size bytes; 0 at the end of the file, -1 with errno set on failure.
  ssize_t Read(void* buffer, std::size_t size);
  // All size bytes, or the error number of the write that failed (0: done).
  int WriteAll(const void* data, std::size_t size);
  // Writes the file's data and metadata through to the disk (fsync): 0 or
  // the error number.
  int Sync();
  // Returns 0 or the error number; the descriptor is released either way.
  int Close();

  bool is_open() const { return fd_ >= 0; }
  // The system's descriptor, for the calls that this class doesn't wrap.
  int native() const { return fd_; }

 private:
  int Open(const std::string& path, int flags, unsigned mode = 0666);

  int fd_ = -1;
};

}  // namespace arflow
