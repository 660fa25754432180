#pragma once

// The sync of a large result begun while it is still being written: once
// every 16 MB, what the file holds so far is synced to the disk on a thread
// of its own, unless the sync before still runs. A run that writes hundreds
// of megabytes then finds little left for its batch's sync at the end (it
// took a third of a second for the windows of a 10-minute recording).
//
// The early syncs go through a descriptor of their own and their failures
// are not reported: each open descriptor hears of a failed write-back
// once, so the batch's own sync of the finished file still does.

#include <cstddef>
#include <future>
#include <string>

namespace arflow {

class SyncAhead {
 public:
  // Syncs nothing.
  SyncAhead() = default;
  // Syncs the file at `path` as it grows.
  explicit SyncAhead(std::string path);

  // About `bytes` more have been written to the file.
  void Wrote(std::size_t bytes);

 private:
  static constexpr std::size_t kEvery = std::size_t{16} << 20;

  std::string path_;
  std::size_t unsynced_ = 0;
  std::future<void> sync_;
};

}  // namespace arflow
