#include "toolkit/result_batch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <random>
#include <system_error>

#include "toolkit/file_error.h"

namespace arflow {

namespace {

constexpr std::size_t kIdLength = 12;
constexpr std::string_view kTemporaryTag = ".arflow-";
constexpr std::string_view kMarkerSuffix = ".commit";
// A temporary this old whose writer no longer holds it was left by a run
// that was killed.
constexpr std::time_t kLeftoverAge = 60;

thread_local ResultBatch* this_threads_batch = nullptr;

std::string NewId() {
  static constexpr char kSymbols[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  unsigned char bytes[kIdLength];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    std::random_device device;
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(device());
  }
  std::string id;
  for (const unsigned char byte : bytes) id += kSymbols[byte % 36];
  return id;
}

bool IsId(std::string_view text) {
  if (text.size() != kIdLength) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

std::string Join(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}

std::string MarkerName(std::string_view id) {
  std::string name(kTemporaryTag);
  name += id;
  name += kMarkerSuffix;
  return name;
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

void LockFolder(const FileDescriptor& folder) {
  while (::flock(folder.native(), LOCK_EX) != 0 && errno == EINTR) {
  }
}

// Some file systems can't sync a folder; their renames are as durable as
// they make them.
int SyncFolder(FileDescriptor& folder) {
  const int error = folder.Sync();
  return error == EINVAL ? 0 : error;
}

void RemoveLeftovers(const std::string& folder, const std::string& name) {
  const std::string prefix = "." + name + std::string(kTemporaryTag);
  const std::time_t now = std::time(nullptr);
  for (const std::string& entry : Entries(folder)) {
    if (!entry.starts_with(prefix) || !IsId(std::string_view(entry).substr(prefix.size()))) continue;
    const std::string path = Join(folder, entry);
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    if (now - status.st_mtime <= kLeftoverAge) continue;
    // Its writer, if alive, holds the lock until it commits or gives up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    ::close(fd);
  }
}

// From this size a finished file's digest starts beside the writing of the
// rest; a smaller one's is taken when the record asks, which costs less
// than a thread's start.
constexpr off_t kDigestAheadBytes = off_t{4} << 20;

std::shared_future<FileDigest> StartDigest(const std::string& temporary, const FileDescriptor& file) {
  struct stat status;
  if (::fstat(file.native(), &status) != 0 || status.st_size < kDigestAheadBytes) return {};
  const auto digest = [temporary] { return DigestOf(temporary); };
  try {
    return std::async(std::launch::async, digest).share();
  } catch (const std::system_error&) {
    return {};
  }
}

std::future<int> StartSync(FileDescriptor& file) {
  const auto sync = [&file] { return file.Sync(); };
  try {
    return std::async(std::launch::async, sync);
  } catch (const std::system_error&) {
    // No thread to be had: the sync happens at Commit instead.
    return std::async(std::launch::deferred, sync);
  }
}

}  // namespace

ResultBatch::ResultBatch() : id_(NewId()) {}

void ResultBatch::Remove(File& file) {
  if (file.synced.valid()) file.synced.wait();
  if (file.digest.valid()) file.digest.wait();
  file.descriptor.Close();
  ::unlink(file.temporary.c_str());
}

ResultBatch::~ResultBatch() {
  for (File& file : files_) {
    if (!file.renamed) Remove(file);
  }
}

ResultBatch::Writing::Writing(ResultBatch& batch) : previous_(this_threads_batch) { this_threads_batch = &batch; }

ResultBatch::Writing::~Writing() { this_threads_batch = previous_; }

ResultBatch* ResultBatch::OfThisThread() { return this_threads_batch; }

std::string ResultBatch::CreateTemporary(const std::string& path, const std::string& folder,
                                         const std::string& name, unsigned mode, FileDescriptor& file) {
  {
    const std::lock_guard lock(mutex_);
    if (folders_entered_.insert(folder).second) CompleteInterruptedCommits(folder);
  }
  RemoveLeftovers(folder, name);
  std::string temporary = Join(folder, "." + name + std::string(kTemporaryTag) + id_);
  if (const int error = file.CreateNew(temporary, mode); error != 0) throw FileError(FileProblem("create", path, error));
  // New, so nobody else holds it: the lock can't fail but on a file system
  // without locks, where the age of a leftover alone decides.
  ::flock(file.native(), LOCK_EX | LOCK_NB);
  return temporary;
}

void ResultBatch::Finished(const std::string& path, const std::string& folder, std::string temporary,
                           FileDescriptor file) {
  const std::lock_guard lock(mutex_);
  // A result written twice in one batch: the later content counts.
  for (File& earlier : files_) {
    if (earlier.path == path && !earlier.renamed) {
      Remove(earlier);
      earlier.temporary = std::move(temporary);
      earlier.descriptor = std::move(file);
      earlier.synced = StartSync(earlier.descriptor);
      earlier.digest = StartDigest(earlier.temporary, earlier.descriptor);
      return;
    }
  }
  // A list, so that the descriptors that the syncs work on stay put.
  File finished{path, folder, std::move(temporary), std::move(file), {}, {}, false};
  File* added = nullptr;
  try {
    added = &files_.emplace_back(std::move(finished));
  } catch (...) {
    ::unlink(finished.temporary.c_str());
    throw;
  }
  added->synced = StartSync(added->descriptor);
  added->digest = StartDigest(added->temporary, added->descriptor);
}

std::string ResultBatch::Pending(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  for (const File& file : files_) {
    if (file.path == path && !file.renamed) return file.temporary;
  }
  return "";
}

std::optional<FileDigest> ResultBatch::FinishedDigest(const std::string& path) const {
  std::shared_future<FileDigest> digest;
  {
    const std::lock_guard lock(mutex_);
    for (const File& file : files_) {
      if (file.path == path && !file.renamed) digest = file.digest;
    }
  }
  if (!digest.valid()) return std::nullopt;
  return digest.get();
}

void ResultBatch::Commit() {
  const std::lock_guard lock(mutex_);
  std::set<std::string> done;
  for (const File& file : files_) {
    if (!file.renamed && done.insert(file.folder).second) CommitFolder(file.folder);
  }
}

void ResultBatch::CommitFolder(const std::string& folder) {
  std::vector<File*> files;
  for (File& file : files_) {
    if (file.folder == folder && !file.renamed) files.push_back(&file);
  }
  const std::string& first = files.front()->path;
  // A folder that may be written but not read can't be opened, locked or
  // synced; its renames go ahead unguarded, as do those where locks aren't
  // supported.
  FileDescriptor folder_file;
  if (folder_file.OpenFolder(folder) == 0) LockFolder(folder_file);

  for (File* file : files) {
    struct stat status;
    if (::lstat(file->path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      throw FileError(FileProblem("create", file->path, EISDIR));
    }
    // A full disk or a failing device may show only now.
    if (const int error = file->synced.get(); error != 0) throw FileError(FileProblem("write", file->path, error));
  }
  const std::string marker = Join(folder, MarkerName(id_));
  {
    // Not synced on its own: journalling file systems (ext4, XFS, btrfs)
    // keep the order of a folder's changes through a crash, so no rename
    // after it can reach the disk without it, and the one sync after the
    // renames serves both.
    FileDescriptor marker_file;
    if (const int error = marker_file.CreateNew(marker); error != 0) throw FileError(FileProblem("write", first, error));
  }
  for (File* file : files) {
    if (::rename(file->temporary.c_str(), file->path.c_str()) != 0) {
      const int error = errno;
      ::unlink(marker.c_str());
      throw FileError(FileProblem("replace", file->path, error));
    }
    file->renamed = true;
    file->descriptor.Close();
  }
  const int error = folder_file.is_open() ? SyncFolder(folder_file) : 0;
  ::unlink(marker.c_str());
  if (error != 0) throw FileError(FileProblem("write", first, error));
}

void WriteAllOrNothing(const std::function<void()>& run) {
  ResultBatch batch;
  {
    const ResultBatch::Writing writing(batch);
    run();
  }
  batch.Commit();
}

std::string ReadablePath(const std::string& path) {
  if (const ResultBatch* batch = ResultBatch::OfThisThread()) {
    if (std::string temporary = batch->Pending(path); !temporary.empty()) return temporary;
  }
  return path;
}

void CompleteInterruptedCommits(const std::string& folder) {
  FileDescriptor folder_file;
  if (folder_file.OpenFolder(folder) != 0) return;
  // Only under the lock is a marker surely one of a run that has died: a
  // live run holds the lock while its marker stands.
  if (::flock(folder_file.native(), LOCK_EX) != 0) return;
  const std::vector<std::string> entries = Entries(folder);
  for (const std::string& marker : entries) {
    if (!marker.starts_with(kTemporaryTag) || !marker.ends_with(kMarkerSuffix)) continue;
    const std::string_view id =
        std::string_view(marker).substr(kTemporaryTag.size(), marker.size() - kTemporaryTag.size() - kMarkerSuffix.size());
    if (!IsId(id)) continue;
    const std::string tail = std::string(kTemporaryTag) + std::string(id);
    for (const std::string& entry : entries) {
      if (entry.size() <= 1 + tail.size() || !entry.ends_with(tail)) continue;
      const std::string name = entry.substr(1, entry.size() - 1 - tail.size());
      ::rename(Join(folder, entry).c_str(), Join(folder, name).c_str());
    }
    if (SyncFolder(folder_file) == 0) ::unlink(Join(folder, marker).c_str());
  }
}

ResultFolderReading::ResultFolderReading(const std::string& folder) {
  CompleteInterruptedCommits(folder);
  // Without a lock the reading goes on unguarded, as it always could.
  if (folder_.OpenFolder(folder) != 0) return;
  while (::flock(folder_.native(), LOCK_SH) != 0 && errno == EINTR) {
  }
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

BatchedTemporary CreateBatchedTemporary(const std::string& path, const struct stat* existing, unsigned mode,
                                        FileDescriptor& file) {
  const bool replacing_file = existing != nullptr && S_ISREG(existing->st_mode);
  if (replacing_file) {
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) throw FileError(FileProblem("create", path, errno));
    mode = existing->st_mode & 07777;
  }
  BatchedTemporary batched;
  batched.folder = FolderOf(path);
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  batched.batch = ResultBatch::OfThisThread();
  if (batched.batch == nullptr) {
    batched.own_batch = std::make_unique<ResultBatch>();
    batched.batch = batched.own_batch.get();
  }
  batched.temporary = batched.batch->CreateTemporary(path, batched.folder, name, mode, file);
  // The umask narrowed the mode at creation; the old file's permissions are
  // what the user chose.
  if (replacing_file) ::fchmod(file.native(), static_cast<mode_t>(mode));
  return batched;
}

}  // namespace arflow
