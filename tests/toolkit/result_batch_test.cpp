/*
 * Tests how results are written through a hidden temporary and a rename. A ResultFile replaces the
 * file at its name only when Close is called. Inside a ResultBatch::Writing scope, closed files
 * wait for ResultBatch::Commit, and meanwhile ReadablePath and FinishedDigest can still reach
 * them. Other cases cover leftovers of runs that were killed: temporaries named .NAME.arflow-ID,
 * and a .arflow-ID.commit marker that stands for a commit left half done. Names lists the folder
 * afterwards, so each case can also check that no temporary survives.
 */
#include "toolkit/result_batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/fault_injection.h"
#include "tests/scratch_folder.h"
#include "toolkit/file_digest.h"
#include "toolkit/file_error.h"
#include "toolkit/result_file.h"

namespace arflow {
namespace {

namespace fs = std::filesystem;
using testing_files::ReadBytes;
using testing_files::ScratchFolder;

// Closes the file as soon as the text is written. Outside a batch the result is at its name on
// return; inside a ResultBatch::Writing scope it waits for Commit.
void WriteResult(const std::string& path, const std::string& text) {
  ResultFile file(path);
  file.Write(text);
  file.Close();
}

// Every name in the folder, the hidden ones included, in order.
std::vector<std::string> Names(const ScratchFolder& folder) {
  std::vector<std::string> names;
  // directory_iterator yields neither "." nor "..", so the list holds only what a case created or
  // a ResultFile left behind.
  for (const auto& entry : fs::directory_iterator(folder.Path(""))) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Moves the modification time two minutes back, so the cleanup case can tell old leftovers from
// the fresh one, which it must keep.
void MakeOld(const std::string& path) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(2));
}

TEST(ResultFile, ReplacesTheFileAtItsNameOnlyWhenClosed) {
  ScratchFolder folder;
  const std::string path = folder.Write("m.txt", "earlier result, longer than the new one");
  {
    ResultFile file(path);
    file.Write("new");
    // While the file is being written, the longer earlier content is still whole at the name, not
    // overwritten in place.
    EXPECT_EQ(ReadBytes(path), "earlier result, longer than the new one");
    file.Close();
  }
  EXPECT_EQ(ReadBytes(path), "new");
  // The temporary became m.txt itself, so nothing else is left in the folder.
  EXPECT_EQ(Names(folder), std::vector<std::string>{"m.txt"});
}

TEST(ResultFile, LeftUnclosedByAFaultLeavesTheEarlierFileAndNoTemporary) {
  ScratchFolder folder;
  const std::string path = folder.Write("m.txt", "earlier");
  try {
    ResultFile file(path);
    file.Write(std::string(200 * 1024, 'x'));  // more than the buffer: some of it is on the disk
    throw std::runtime_error("interrupted");
  } catch (const std::runtime_error&) {
  }
  // Unwinding destroyed the unclosed ResultFile, which dropped its temporary, data already on disk
  // included, instead of putting it in place.
  EXPECT_EQ(ReadBytes(path), "earlier");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"m.txt"});
}

// Past 16 MB a large result is synced as it grows, on threads of its own:
// finished, it is still put in place whole, and interrupted while a sync
// may run, it still leaves the earlier file alone and no temporary.
TEST(ResultFile, OfManyMegabytesIsSyncedAheadAndStillReplacedWholeOrNotAtAll) {
  ScratchFolder folder;
  const std::string path = folder.Write("m.txt", "earlier");
  std::string line(1000, 'y');
  line += "\r\n";
  constexpr int kLines = 40000;  // 40 MB
  try {
    ResultFile file(path);
    for (int k = 0; k < kLines; ++k) file.Write(line);
    throw std::runtime_error("interrupted");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ReadBytes(path), "earlier");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"m.txt"});
  {
    ResultFile file(path);
    for (int k = 0; k < kLines; ++k) file.Write(line);
    file.Close();
  }
  // Each line is 1000 bytes plus CR LF, so 1002 x 40000 = 40,080,000 bytes are expected; a chunk
  // lost or doubled by the syncs would change the size.
  EXPECT_EQ(fs::file_size(path), line.size() * kLines);
  // Only y, CR and LF may appear, so no foreign byte got in while the file grew.
  EXPECT_EQ(ReadBytes(path).find_first_not_of("y\r\n"), std::string::npos);
  EXPECT_EQ(Names(folder), std::vector<std::string>{"m.txt"});
}

TEST(ResultFile, ReplacesALinkAtItsNameAndLeavesWhatItLinksTo) {
  ScratchFolder folder;
  const std::string input = folder.Write("samples.txt", "1 2\r\n");
  const std::string symbolic = folder.Path("s.txt");
  const std::string dangling = folder.Path("d.txt");
  const std::string hard = folder.Path("h.txt");
  fs::create_symlink(input, symbolic);
  fs::create_symlink(folder.Path("nowhere.txt"), dangling);
  fs::create_hard_link(input, hard);
  // Whatever stands at the name, a symlink, a dangling symlink or a second hard link, a new
  // regular file with one link replaces it, and whatever the link led to is never written.
  for (const std::string& link : {symbolic, dangling, hard}) {
    SCOPED_TRACE(link);
    WriteResult(link, "result");
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(fs::hard_link_count(link), 1u);
    EXPECT_EQ(ReadBytes(link), "result");
  }
  EXPECT_EQ(ReadBytes(input), "1 2\r\n");
  EXPECT_EQ(fs::hard_link_count(input), 1u);
  // The dangling link's target is not created by writing through it.
  EXPECT_FALSE(fs::exists(folder.Path("nowhere.txt")));
}

TEST(ResultFile, KeepsThePermissionsOfTheFileItReplaces) {
  ScratchFolder folder;
  const std::string path = folder.Write("m.txt", "earlier");
  ::chmod(path.c_str(), 0640);
  WriteResult(path, "new");
  struct stat status;
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  // Only the permission bits are compared, because st_mode also carries the file-type bits; the
  // earlier 0640 must carry over to the new file.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST(ResultFile, RefusesAFolderAtItsNameWithoutWritingAnything) {
  ScratchFolder folder;
  // A folder at the name makes the constructor throw FileError with the system's message, and
  // leaves not even a temporary.
  fs::create_directory(folder.Path("m.txt"));
  try {
    ResultFile file(folder.Path("m.txt"));
    ADD_FAILURE() << "a folder was taken for a file";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "can't create \"" + folder.Path("m.txt") + "\": Is a directory");
  }
  EXPECT_EQ(Names(folder), std::vector<std::string>{"m.txt"});
}

TEST(ResultFile, WritesIntoAFolderThatMayBeWrittenButNotRead) {
  ScratchFolder folder;
  const std::string inner = folder.Path("drop box");
  fs::create_directory(inner);
  // Mode 0300 gives write and search without listing. Root is not held back by permission bits, so
  // for root 0733 is used instead. The outer folder's 0711 lets the inner one be reached but not
  // listed.
  const bool root = ::geteuid() == 0;
  ::chmod(folder.Path("").c_str(), 0711);
  ::chmod(inner.c_str(), root ? 0733 : 0300);
  {
    const testing_files::OrdinaryUserFileAccess user;
    WriteResult(inner + "/m.txt", "new");
  }
  ::chmod(inner.c_str(), 0755);
  EXPECT_EQ(ReadBytes(inner + "/m.txt"), "new");
}

TEST(ResultBatch, PutsItsFilesInPlaceOnlyAtCommit) {
  ScratchFolder folder;
  const std::string a = folder.Write("a.txt", "earlier a");
  const std::string b = folder.Path("b.txt");
  ResultBatch batch;
  {
    // While writing lives, files closed on this thread belong to batch and stay out of place.
    const ResultBatch::Writing writing(batch);
    WriteResult(a, "new a");
    WriteResult(b, "new b");
    EXPECT_EQ(ReadBytes(a), "earlier a");
    EXPECT_FALSE(fs::exists(b));
    // The run that wrote them may read them back.
    EXPECT_EQ(ReadBytes(ReadablePath(a)), "new a");
    // A name the batch has not written maps to itself.
    EXPECT_EQ(ReadablePath(folder.Path("c.txt")), folder.Path("c.txt"));
  }
  EXPECT_EQ(ReadablePath(a), a);  // not on a thread outside the batch
  // Commit puts both files in place, including b, which had no earlier file.
  batch.Commit();
  EXPECT_EQ(ReadBytes(a), "new a");
  EXPECT_EQ(ReadBytes(b), "new b");
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// A large file's digest, begun when it was finished, is that of its
// content; a small one's is left to the caller.
TEST(ResultBatch, GivesTheDigestOfALargeFinishedFile) {
  ScratchFolder folder;
  const std::string large = folder.Path("large.nc");
  const std::string small = folder.Path("small.txt");
  // 5 << 20 bytes is 5 MiB, large enough that a digest is begun at Close, while "small" gets none.
  const std::string content(std::size_t{5} << 20, 'x');
  ResultBatch batch;
  {
    const ResultBatch::Writing writing(batch);
    WriteResult(large, content);
    WriteResult(small, "small");
    // Available before Commit; it must match a fresh digest of the finished temporary, reached
    // through ReadablePath.
    const std::optional<FileDigest> digest = batch.FinishedDigest(large);
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(*digest, DigestOf(ReadablePath(large)));
    EXPECT_EQ(digest->bytes, static_cast<int64_t>(content.size()));
    // A small file and a name never written both give no value, so the caller computes these
    // itself.
    EXPECT_FALSE(batch.FinishedDigest(small).has_value());
    EXPECT_FALSE(batch.FinishedDigest(folder.Path("none.txt")).has_value());
  }
  batch.Commit();
  // 5 MiB of "x", by Python's hashlib.
  EXPECT_EQ(DigestOf(large).sha256, "dba67a476fa78973aabb087f214a1010f3bebca053674e0af50dfe5a582112be");
}

TEST(ResultBatch, ThatFailsLeavesTheEarlierFilesAndNoTemporary) {
  ScratchFolder folder;
  const std::string a = folder.Write("a.txt", "earlier a");
  const std::string b = folder.Write("b.txt", "earlier b");
  // The exception thrown inside the function comes out of WriteAllOrNothing unchanged, and a's
  // temporary is dropped, not committed.
  EXPECT_THROW(WriteAllOrNothing([&] {
                 WriteResult(a, "new a");
                 throw FileError("the second file can't be written");
               }),
               FileError);
  EXPECT_EQ(ReadBytes(a), "earlier a");
  EXPECT_EQ(ReadBytes(b), "earlier b");
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(ResultBatch, RenamesNothingWhenAFolderHasComeToStandAtANameOfIt) {
  ScratchFolder folder;
  const std::string a = folder.Write("a.txt", "earlier a");
  const std::string b = folder.Path("b.txt");
  ResultBatch batch;
  {
    const ResultBatch::Writing writing(batch);
    WriteResult(a, "new a");
    WriteResult(b, "new b");
  }
  // A folder appears at b's name after both files were written but before Commit.
  fs::create_directory(b);
  try {
    batch.Commit();
    ADD_FAILURE() << "committed over a folder";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "can't create \"" + b + "\": Is a directory");
  }
  // a.txt still holds its earlier text, so the folder at b's name was found before any rename was
  // made.
  EXPECT_EQ(ReadBytes(a), "earlier a");
}

TEST(ResultBatch, RemovesOnlyLeftoversOfItsOwnNamesThatAreOldAndHeldByNobody) {
  ScratchFolder folder;
  const std::string old_leftover = folder.Write(".a.txt.arflow-0123456789ab", "killed");
  const std::string fresh_leftover = folder.Write(".a.txt.arflow-fresh0000000", "being written");
  const std::string held_leftover = folder.Write(".a.txt.arflow-held00000000", "held");
  const std::string other_name = folder.Write(".b.txt.arflow-0123456789ab", "another result's");
  const std::string not_ours = folder.Write(".a.txt.arflow-notanid", "the user's");
  // Every leftover but the fresh one is made old. Of these, only old_leftover has a.txt's own name
  // with an ID of the expected form and no holder, so only it may be removed.
  for (const std::string& path : {old_leftover, held_leftover, other_name, not_ours}) MakeOld(path);
  // As a live run holds its temporary.
  const int held = ::open(held_leftover.c_str(), O_RDONLY | O_CLOEXEC);
  // An exclusive flock marks the leftover as held by a live run, which keeps it from being removed
  // however old it is.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  // Writing a.txt clears the old leftovers of a.txt in its folder.
  WriteResult(folder.Path("a.txt"), "new a");
  ::close(held);
  // Only old_leftover is gone; this write's own temporary became a.txt.
  EXPECT_EQ(Names(folder), (std::vector<std::string>{".a.txt.arflow-fresh0000000", ".a.txt.arflow-held00000000",
                                                     ".a.txt.arflow-notanid", ".b.txt.arflow-0123456789ab",
                                                     "a.txt"}));
}

TEST(ResultBatch, FinishesACommitThatAKilledRunLeftHalfDone) {
  ScratchFolder folder;
  // Killed after renaming a.txt: b.txt still waits beside its old version.
  folder.Write("a.txt", "new a");
  folder.Write("b.txt", "earlier b");
  folder.Write(".b.txt.arflow-0123456789ab", "new b");
  // The marker shares its ID with b's temporary, so that temporary belongs to a commit under way;
  // once the commit is finished, both are gone.
  folder.Write(".arflow-0123456789ab.commit", "");
  // No marker carries this ID, so the temporary was never committed and stays.
  folder.Write(".c.txt.arflow-zzzzzzzzzzzz", "a run not committed");
  CompleteInterruptedCommits(folder.Path(""));
  EXPECT_EQ(ReadBytes(folder.Path("b.txt")), "new b");
  EXPECT_EQ(Names(folder), (std::vector<std::string>{".c.txt.arflow-zzzzzzzzzzzz", "a.txt", "b.txt"}));
}

TEST(ResultBatch, FirstFinishesHalfDoneCommitsInEachFolderItWritesInto) {
  ScratchFolder folder;
  folder.Write(".b.txt.arflow-0123456789ab", "new b");
  folder.Write(".arflow-0123456789ab.commit", "");
  // Before its own file is written, a write into the folder completes the pending commit there,
  // which moves b.txt in place and removes the marker.
  WriteResult(folder.Path("a.txt"), "a");
  EXPECT_EQ(ReadBytes(folder.Path("b.txt")), "new b");
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(ResultFolderReading, FinishesHalfDoneCommitsAndHoldsOffNewOnesWhileItLives) {
  ScratchFolder folder;
  folder.Write(".b.txt.arflow-0123456789ab", "new b");
  folder.Write(".arflow-0123456789ab.commit", "");
  const std::string a = folder.Write("a.txt", "earlier a");
  ResultBatch batch;
  {
    const ResultBatch::Writing writing(batch);
    WriteResult(a, "new a");
  }
  std::atomic<bool> committed = false;
  std::thread committer;
  {
    // Constructing reading completes the half-done commit at once; then, until it is destroyed,
    // commits into this folder wait.
    const ResultFolderReading reading(folder.Path(""));
    EXPECT_EQ(ReadBytes(folder.Path("b.txt")), "new b");
    committer = std::thread([&] {
      batch.Commit();
      committed = true;
    });
    // 100 ms gives the committer time to reach Commit; it must still be blocked, and a must be
    // unchanged.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(committed);
    EXPECT_EQ(ReadBytes(a), "earlier a");
  }
  // Leaving the scope destroyed reading, so the blocked Commit could finish.
  committer.join();
  EXPECT_EQ(ReadBytes(a), "new a");
}

}  // namespace
}  // namespace arflow
