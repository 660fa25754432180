#include "toolkit/result_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "toolkit/file_error.h"
#include "toolkit/value_text.h"

namespace arflow {

namespace {

bool IsSymbolicLink(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

}  // namespace

ResultFile::ResultFile(const std::string& path)
    : path_(path), buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {
  if (const int error = file_.CreateForWriting(path_); error != 0) {
    if (error == ELOOP && IsSymbolicLink(path_)) {
      throw FileError("can't create \"" + path_ + "\": a symbolic link stands at that name; remove it to write there");
    }
    throw FileError(FileProblem("create", path_, error));
  }
  open_ = true;
}

ResultFile::~ResultFile() {
  // Keeps what was written up to the fault; the fault itself is what the
  // caller hears of, so a second failure here goes unreported.
  if (open_) {
    file_.WriteAll(buffer_.get(), used_);
    file_.Close();
  }
}

void ResultFile::Flush() {
  const int error = file_.WriteAll(buffer_.get(), used_);
  used_ = 0;
  if (error != 0) throw FileError(FileProblem("write", path_, error));
}

void ResultFile::MakeRoom(std::size_t size) {
  if (kBufferSize - used_ < size) Flush();
}

void ResultFile::Write(std::string_view text) {
  while (!text.empty()) {
    MakeRoom(1);
    const std::size_t part = std::min(text.size(), kBufferSize - used_);
    std::memcpy(buffer_.get() + used_, text.data(), part);
    used_ += part;
    text.remove_prefix(part);
  }
}

void ResultFile::WriteValueField(real x) {
  MakeRoom(1 + kMaxValueTextLength);
  buffer_[used_++] = ' ';
  used_ += FormatValueText(x, buffer_.get() + used_);
}

void ResultFile::EndLine() { Write("\r\n"); }

void ResultFile::Close() {
  open_ = false;
  const int write_error = file_.WriteAll(buffer_.get(), used_);
  used_ = 0;
  const int close_error = file_.Close();
  if (write_error != 0) throw FileError(FileProblem("write", path_, write_error));
  if (close_error != 0) throw FileError(FileProblem("close", path_, close_error));
}

}  // namespace arflow
