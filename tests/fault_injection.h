#pragma once

// Test helpers that make the file system fail on purpose: file access as an
// ordinary user, a small disk that fills up, a limit on the size of files,
// a limit on memory, and a watch that tells whether a file was opened for writing or changed.
//
// Each holds for the calling thread while it lives, and for the processes
// that thread starts: the window runs in the test's own thread and the
// command line in a child of it.

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/scratch_folder.h"

namespace arflow::testing_files {

// The user and group "nobody": an ordinary user who owns none of the
// scratch files.
inline constexpr uid_t kOrdinaryUser = 65534;
inline constexpr gid_t kOrdinaryGroup = 65534;

// Root ignores file permissions, so a test of a refused permission must run
// as someone else. While this lives, the calling thread's file accesses are
// checked as those of kOrdinaryUser when the tests run as root; otherwise the
// tests already run as an ordinary user and nothing changes.
class OrdinaryUserFileAccess {
 public:
  OrdinaryUserFileAccess() : root_(::geteuid() == 0) {
    if (!root_) return;
    ::setfsgid(kOrdinaryGroup);
    ::setfsuid(kOrdinaryUser);
  }
  ~OrdinaryUserFileAccess() {
    if (!root_) return;
    ::setfsuid(0);
    ::setfsgid(0);
  }
  OrdinaryUserFileAccess(const OrdinaryUserFileAccess&) = delete;
  OrdinaryUserFileAccess& operator=(const OrdinaryUserFileAccess&) = delete;

 private:
  bool root_;
};

// A tmpfs of `bytes` mounted at `folder` in a mount namespace of the calling
// thread's own, so nothing outside the test sees it. Mounting needs root;
// mounted() tells whether it worked and why() why not.
class SmallDisk {
 public:
  SmallDisk(const std::filesystem::path& folder, std::size_t bytes) : folder_(folder) {
    std::filesystem::create_directories(folder_);
    const std::string size = "size=" + std::to_string(bytes);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, size.c_str()) != 0) {
      why_ = std::string("can't mount a small tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string why_;
};

// While this lives, no file may grow beyond `bytes`: the write that would
// pass the limit fails with EFBIG, as a full disk fails with ENOSPC. The
// signal that would otherwise end the process is ignored.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    saved_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, saved_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, saved_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t saved_handler_;
};

// While this lives, the process may map no more than `headroom` bytes beyond
// what it maps now, and a child it starts no more than that in all: an
// allocation past the limit fails as it would when memory runs out.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(rlim_t headroom) {
    ::getrlimit(RLIMIT_AS, &saved_);
    const rlimit limit{MappedBytes() + headroom, saved_.rlim_max};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &saved_); }
  AddressSpaceLimit(const AddressSpaceLimit&) = delete;
  AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

 private:
  static rlim_t MappedBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
    }
    return 0;
  }

  rlimit saved_{};
};

// Watches a file from now on: Changes() names what was done to it, by this
// process or any other, and is empty while the file was neither opened for
// writing nor changed, and holds the bytes it held when the watch began.
class InputWatch {
 public:
  explicit InputWatch(const std::string& path)
      : path_(path), bytes_(ReadBytes(path)), inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (inotify_ < 0 || ::inotify_add_watch(inotify_, path.c_str(),
                                            IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF |
                                                IN_DELETE_SELF) < 0) {
      ADD_FAILURE() << "can't watch " << path << ": " << std::strerror(errno);
    }
  }
  ~InputWatch() {
    if (inotify_ >= 0) ::close(inotify_);
  }
  InputWatch(const InputWatch&) = delete;
  InputWatch& operator=(const InputWatch&) = delete;

  std::string Changes() const {
    std::string changes;
    alignas(inotify_event) char buffer[4096];
    ssize_t got;
    while ((got = ::read(inotify_, buffer, sizeof buffer)) > 0) {
      for (char* next = buffer; next < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(next);
        if (event->mask & IN_CLOSE_WRITE) changes += "opened for writing; ";
        if (event->mask & IN_MODIFY) changes += "written; ";
        if (event->mask & IN_ATTRIB) changes += "attributes changed; ";
        if (event->mask & (IN_MOVE_SELF | IN_DELETE_SELF)) changes += "moved or removed; ";
        next += sizeof(inotify_event) + event->len;
      }
    }
    if (ReadBytes(path_) != bytes_) changes += "its bytes differ; ";
    return changes;
  }

 private:
  std::string path_;
  std::string bytes_;
  int inotify_;
};

}  // namespace arflow::testing_files
