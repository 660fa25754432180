/*
 * Syncs a growing file to disk on a background thread once enough bytes have been written since
 * the last sync.
 */
#include "toolkit/sync_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <system_error>
#include <utility>

namespace arflow {

namespace {

void SyncWritten(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::close(fd);
}

}  // namespace

SyncAhead::SyncAhead(std::string path) : path_(std::move(path)) {}

void SyncAhead::Wrote(std::size_t bytes) {
  unsynced_ += bytes;
  if (unsynced_ < kEvery || path_.empty()) return;
  // While the previous sync still runs, the count keeps growing, so a later call starts the next
  // sync.
  if (sync_.valid() && sync_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  unsynced_ = 0;
  try {
    sync_ = std::async(std::launch::async, SyncWritten, path_);
  } catch (const std::system_error&) {
    // No thread to be had: the batch's sync does it all.
  }
}

}  // namespace arflow
