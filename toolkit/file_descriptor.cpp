/*
 * Owns one POSIX descriptor, closing it when destroyed. A move hands the number over and leaves -1
 * behind, so only one object ever closes it. Every opening goes through Open, which adds O_CLOEXEC
 * and retries EINTR. Failures come back as errno values rather than exceptions.
 */
#include "toolkit/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace arflow {

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

int FileDescriptor::Open(const std::string& path, int flags, unsigned mode) {
  // c_str() would end the name at the NUL, opening a shorter path than the one given.
  if (path.find('\0') != std::string::npos) return EINVAL;
  do {
    // O_CLOEXEC keeps the descriptor from being inherited by a program run through exec.
    fd_ = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
  } while (fd_ < 0 && errno == EINTR);
  return fd_ < 0 ? errno : 0;
}

int FileDescriptor::OpenForReading(const std::string& path) {
  if (const int error = Open(path, O_RDONLY); error != 0) return error;
  // Opening a folder read only succeeds on POSIX systems; it is still no file.
  struct stat status;
  int error = 0;
  if (::fstat(fd_, &status) != 0) {
    error = errno;
  } else if (S_ISDIR(status.st_mode)) {
    error = EISDIR;
  }
  // Leaves the object closed, so a refused folder is not held open.
  if (error != 0) Close();
  return error;
}

int FileDescriptor::CreateForWriting(const std::string& path) {
  // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a symbolic link.
  return Open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
}

int FileDescriptor::CreateNew(const std::string& path, unsigned mode) {
  return Open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
}

int FileDescriptor::OpenFolder(const std::string& path) { return Open(path, O_RDONLY | O_DIRECTORY); }

// A short count is not an error; callers loop until 0.
ssize_t FileDescriptor::Read(void* buffer, std::size_t size) {
  ssize_t got;
  do {
    got = ::read(fd_, buffer, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

int FileDescriptor::WriteAll(const void* data, std::size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd_, next, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing would repeat for ever; the disk is full.
    if (written == 0) return ENOSPC;
    // A partial write advances past the bytes taken and writes the rest.
    next += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

int FileDescriptor::Sync() {
  int result;
  do {
    result = ::fsync(fd_);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

int FileDescriptor::Close() {
  // Linux releases the descriptor even when close fails, so it is never retried.
  const int result = ::close(fd_);
  // Reset even on failure, so the destructor won't close a number that may since belong to another
  // file.
  fd_ = -1;
  return result == 0 ? 0 : errno;
}

}  // namespace arflow
