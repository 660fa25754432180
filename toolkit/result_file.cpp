/*
 * Buffers a result's text and writes it either straight to a device or pipe at the path, or to a
 * batched temporary that Close hands to its batch. The constructor chooses by what lstat finds at
 * the path. Write, WriteValueField and EndLine fill a 64 KB buffer that Flush empties. Close
 * writes the rest and, for a temporary, passes the descriptor to the batch, committing a batch of
 * its own at once. A file destroyed unclosed has its temporary removed, so the final name keeps
 * its old content.
 */
#include "toolkit/result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "toolkit/file_error.h"
#include "toolkit/result_batch.h"
#include "toolkit/value_text.h"

namespace arflow {

namespace {

constexpr unsigned kNewFileMode = 0666;

// Regular files and links are replaced by a rename; anything else that isn't a folder, such as a
// device or pipe, is written in place.
bool CanBeReplaced(mode_t mode) { return S_ISREG(mode) || S_ISLNK(mode); }

}  // namespace

ResultFile::ResultFile(const std::string& path)
    : path_(path), buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {
  struct stat status;
  const bool exists = ::lstat(path_.c_str(), &status) == 0;
  if (exists) {
    if (S_ISDIR(status.st_mode)) throw FileError(FileProblem("create", path_, EISDIR));
    if (!CanBeReplaced(status.st_mode)) {
      if (const int error = file_.CreateForWriting(path_); error != 0) throw FileError(FileProblem("create", path_, error));
      open_ = true;
      return;
    }
  }
  BatchedTemporary batched = CreateBatchedTemporary(path_, exists ? &status : nullptr, kNewFileMode, file_);
  own_batch_ = std::move(batched.own_batch);
  batch_ = batched.batch;
  folder_ = std::move(batched.folder);
  temporary_ = std::move(batched.temporary);
  sync_ahead_ = SyncAhead(temporary_);
  open_ = true;
}

ResultFile::~ResultFile() {
  if (!open_) return;
  if (!temporary_.empty()) {
    Abandon();
    return;
  }
  // Written directly: keeps what was written up to the fault. The fault
  // itself is what the caller hears of, so a second failure here goes
  // unreported.
  file_.WriteAll(buffer_.get(), used_);
  file_.Close();
}

void ResultFile::Abandon() {
  file_.Close();
  ::unlink(temporary_.c_str());
}

void ResultFile::Flush() {
  const int error = file_.WriteAll(buffer_.get(), used_);
  sync_ahead_.Wrote(used_);
  used_ = 0;
  if (error != 0) throw FileError(FileProblem("write", path_, error));
}

void ResultFile::MakeRoom(std::size_t size) {
  // Flush empties the whole buffer, so any request up to kBufferSize fits after it.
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
  // Reserving the longest a field can be means the formatted field always fits in what is left of
  // the buffer.
  MakeRoom(kMaxValueFieldLength);
  used_ += FormatValueField(x, buffer_.get() + used_);
}

void ResultFile::EndLine() { Write("\r\n"); }

void ResultFile::Close() {
  // Cleared first, so that a throw below leaves the destructor nothing to write or abandon a
  // second time.
  open_ = false;
  const int write_error = file_.WriteAll(buffer_.get(), used_);
  used_ = 0;
  if (temporary_.empty()) {
    const int close_error = file_.Close();
    if (write_error != 0) throw FileError(FileProblem("write", path_, write_error));
    if (close_error != 0) throw FileError(FileProblem("close", path_, close_error));
    return;
  }
  if (write_error != 0) {
    Abandon();
    throw FileError(FileProblem("write", path_, write_error));
  }
  // The batch syncs it at once, in the background, while the run computes
  // its next files; the commit waits for the sync.
  batch_->Finished(path_, folder_, temporary_, std::move(file_));
  // A batch of its own holds only this file, which is put in place now.
  if (own_batch_) own_batch_->Commit();
}

}  // namespace arflow
