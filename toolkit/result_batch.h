#pragma once

// The result files of one run, replaced whole or not at all.
//
// Each result file is written to a temporary beside its final name,
// ".NAME.arflow-ID" (ID twelve letters and digits, one for the batch), is
// synced to the disk, and is renamed over NAME only when the whole batch
// commits. A batch that never commits removes its temporaries, so a run that
// fails leaves every earlier result of its names exactly as it was. Renaming
// replaces whatever link stands at NAME; it never writes through one.
//
// Commit, in each folder of the batch:
//   1. lock the folder (flock), so that two runs commit one after the other
//      and the set that stays is the later run's, whole; wait until each
//      temporary is synced to the disk (which began when it was closed);
//   2. create the marker ".arflow-ID.commit": from here on the batch counts
//      as done;
//   3. rename each temporary over its final name, sync the folder, remove
//      the marker.
// A run killed during step 3 leaves its marker, and the next batch that
// writes into the folder first renames the rest (CompleteInterruptedCommits).
// A run killed before step 2 leaves only temporaries, which the next batch
// that writes a file of the same name removes once they are more than a
// minute old and no process holds them.

#include <sys/stat.h>

#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "toolkit/file_descriptor.h"
#include "toolkit/file_digest.h"

namespace arflow {

class ResultBatch {
 public:
  ResultBatch();
  // Removes the temporaries of a batch that didn't commit.
  ~ResultBatch();
  ResultBatch(const ResultBatch&) = delete;
  ResultBatch& operator=(const ResultBatch&) = delete;

  // While a Writing lives, the result files made on its thread belong to the
  // batch. A batch may be written from several threads, each with a Writing
  // of its own, and committed from any thread once they are done.
  class Writing {
   public:
    explicit Writing(ResultBatch& batch);
    ~Writing();
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

   private:
    ResultBatch* previous_;
  };

  // The batch that the calling thread writes into, or none.
  static ResultBatch* OfThisThread();

  // Twelve letters and digits, drawn afresh for each batch: it names the run.
  const std::string& id() const { return id_; }

  // Puts every finished file of the batch in place (see above). Throws
  // FileError naming the final file that can't be replaced: a folder that
  // has come to stand at its name is found before anything is renamed, and
  // then nothing is. Call once, after every file of the batch is closed.
  void Commit();

  // For ResultFile: creates the temporary of the result `path` (in the
  // folder `folder`, named `name` there), locked against removal by others,
  // with the permissions `mode`, and returns its path. Throws FileError
  // ("can't create <path>: ...").
  std::string CreateTemporary(const std::string& path, const std::string& folder, const std::string& name,
                              unsigned mode, FileDescriptor& file);
  // For ResultFile: the temporary is written; the batch syncs it and puts
  // it in place at Commit, keeping the descriptor, and so the lock, until
  // then.
  void Finished(const std::string& path, const std::string& folder, std::string temporary, FileDescriptor file);

  // The temporary that holds the finished, uncommitted content of the result
  // `path`, or an empty string.
  std::string Pending(const std::string& path) const;

  // The digest of the finished, uncommitted result `path`, which a large
  // file (4 MB or more) has taken on a thread of its own since it was
  // finished, beside its sync and the writing of the other files; none for
  // a smaller or unknown one. Throws what DigestOf throws.
  std::optional<FileDigest> FinishedDigest(const std::string& path) const;

 private:
  struct File {
    std::string path;  // the final name, the one every message names
    std::string folder;
    std::string temporary;
    FileDescriptor descriptor;
    // The sync of the temporary, begun when it was finished: the syncs of a
    // run's files overlap, and the file system can join them.
    std::future<int> synced;
    // Its digest, begun when it was finished, for a large file.
    std::shared_future<FileDigest> digest;
    bool renamed = false;
  };

  void CommitFolder(const std::string& folder);
  // Closes and removes the temporary, once its sync has ended.
  void Remove(File& file);

  std::string id_;
  mutable std::mutex mutex_;
  std::list<File> files_;
  std::set<std::string> folders_entered_;
};

// A result's temporary in the batch of the calling thread, or, where the
// thread has none, in a batch of its own (the file then commits alone).
struct BatchedTemporary {
  std::unique_ptr<ResultBatch> own_batch;  // empty when the thread's batch is used
  ResultBatch* batch = nullptr;
  std::string folder;
  std::string temporary;
};

// For the writers of results: the temporary of the result `path`, opened
// into `file`. `existing` is what lstat found at the path, null for nothing.
// A regular file there is replaced only when it may be written (a result
// made read-only is kept so), and the temporary takes its permissions;
// otherwise the temporary gets `mode`, as the umask narrows it. Throws
// FileError ("can't create <path>: ...").
BatchedTemporary CreateBatchedTemporary(const std::string& path, const struct stat* existing, unsigned mode,
                                        FileDescriptor& file);

// Runs `run` with the result files that it writes on this thread collected in
// one batch, which commits when run returns. When run throws, nothing of the
// batch is put in place, and the exception goes on.
void WriteAllOrNothing(const std::function<void()>& run);

// The file to read for the result `path` on this thread: the finished
// temporary while the thread's batch holds one for it uncommitted, so that a
// run may read back what it has written, otherwise `path` itself.
std::string ReadablePath(const std::string& path);

// While it lives, no batch commits in `folder`: a reader that holds one
// reads the files of one set, never one before and one after a commit. It
// first finishes the commits that a killed run left half done there.
class ResultFolderReading {
 public:
  explicit ResultFolderReading(const std::string& folder);
  ResultFolderReading(const ResultFolderReading&) = delete;
  ResultFolderReading& operator=(const ResultFolderReading&) = delete;

 private:
  FileDescriptor folder_;
};

// The folder of a path as the file system takes it: "." for a bare name.
std::string FolderOf(const std::string& path);

// Finishes the commits in `folder` that a killed run left half done (their
// markers still stand), so that each set stands whole. Does nothing when the
// folder can't be locked; failures are left for the next attempt.
void CompleteInterruptedCommits(const std::string& folder);

}  // namespace arflow
