// arflow-cli killed at random moments of a run, and two runs on one input at
// once: the results in the folder are always one run's set, whole, and no
// file is ever truncated.
//
// ARFLOW_KILLS sets the number of kills (20 by default, 8 under the
// sanitizers; tools/kill-test.sh runs the long form).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysis/exact/result_names.h"
#include "analysis/results/model_record.h"
#include "analysis/results/spectra_csv.h"
#include "tests/cli/cli_process.h"
#include "tests/input_safety_cases.h"
#include "tests/scratch_folder.h"
#include "toolkit/result_batch.h"

namespace arflow {
namespace {

namespace fs = std::filesystem;
using testing_cli::CanSlowRenames;
using testing_cli::StartCli;
using testing_cli::WaitCli;
using testing_files::ReadBytes;
using testing_files::ScratchFolder;
using testing_runs::Fields;

// Each rename of a slowed run takes this long, which puts a good share of
// random kills among the renames. Without strace, runs go at full speed, and
// so they do under LeakSanitizer, which can't work in a traced process.
int RenameDelayMs() {
#if defined(__SANITIZE_ADDRESS__)
  return 0;
#else
  return CanSlowRenames() ? 40 : 0;
#endif
}

const std::vector<std::string_view> kSuffixes = {kModelFileSuffix, kICohTableSuffix, kGPDCTableSuffix,
                                                 kModelRecordSuffix, kSpectraCsvSuffix};

// Two runs on one input that give different results; each set's model file
// tells which run made it, by its number of lag matrices.
// The runs take about as long, so that two started at once commit at once.
constexpr Fields kFirst{"6", "2", "0", "1024"};
constexpr Fields kSecond{"6", "3", "0", "1024"};

std::vector<std::string> Arguments(const Fields& fields, const std::string& input) {
  return {"--series", fields.series, "--order", fields.order, "--freqs", fields.freqs, "--csv", input};
}

// The result files of one run, by name.
using ResultSetBytes = std::map<std::string, std::string>;

// The record names its input, whose folder differs between the reference
// runs and the runs under test, and the id drawn for its run: those lines
// are left out of the comparison.
std::string WithoutRunLines(std::string bytes) {
  for (const char* key : {"\n  \"input\": ", "\n    \"id\": "}) {
    const std::size_t at = bytes.find(key);
    if (at != std::string::npos) bytes.erase(at, bytes.find('\n', at + 1) - at);
  }
  return bytes;
}

ResultSetBytes ResultsIn(const fs::path& folder) {
  ResultSetBytes set;
  for (std::string_view suffix : kSuffixes) {
    const fs::path path = ReplaceExtension((folder / "rec.txt").string(), suffix);
    set[path.filename().string()] = fs::exists(path) ? WithoutRunLines(ReadBytes(path.string())) : "<missing>";
  }
  return set;
}

// The names in the folder other than the input and its results.
std::vector<std::string> OtherNames(const fs::path& folder) {
  const ResultSetBytes results = ResultsIn(folder);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != "rec.txt" && !results.contains(name)) names.push_back(name);
  }
  return names;
}

// The results of a run with `fields` alone, made in a folder of their own.
ResultSetBytes ReferenceSet(const Fields& fields, const std::string& input_text) {
  ScratchFolder folder;
  const std::string input = folder.Write("rec.txt", input_text);
  const pid_t run = StartCli(Arguments(fields, input), folder.Path("out"), folder.Path("err"));
  EXPECT_EQ(WaitCli(run), 0) << ReadBytes(folder.Path("err"));
  return ResultsIn(folder.Path(""));
}

void WriteSet(const fs::path& folder, const ResultSetBytes& set) {
  for (const auto& [name, bytes] : set) testing_runs::WriteFile(folder / name, bytes);
}

std::string InputText() { return testing_runs::SampleText(6000, 6); }

class ResultSetWhole : public testing::Test {
 protected:
  ResultSetWhole() {
    // arflow-cli outlives strace when both are killed: it comes back to
    // this process to be waited for.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  }
  ~ResultSetWhole() override { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

// Under the sanitizers each run is some ten times slower: fewer kills.
int Kills() {
  const char* text = std::getenv("ARFLOW_KILLS");
  if (text != nullptr && std::atoi(text) > 0) return std::atoi(text);
#if defined(__SANITIZE_ADDRESS__)
  return 8;
#else
  return 20;
#endif
}

// Blocks until a commit marker appears in the folder or `limit` passes.
bool WaitForCommit(int inotify, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  alignas(inotify_event) char buffer[4096];
  while (std::chrono::steady_clock::now() < end) {
    const ssize_t got = ::read(inotify, buffer, sizeof buffer);
    for (char* next = buffer; got > 0 && next < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(next);
      if (event->len > 0 && std::string_view(event->name).ends_with(".commit")) return true;
      next += sizeof(inotify_event) + event->len;
    }
    if (got <= 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

TEST_F(ResultSetWhole, AKilledRunLeavesTheEarlierSetOrItsOwnWholeAndNoFileTruncated) {
  const std::string text = InputText();
  const ResultSetBytes earlier = ReferenceSet(kFirst, text);
  const ResultSetBytes own = ReferenceSet(kSecond, text);
  ASSERT_NE(earlier, own);

  ScratchFolder folder;
  const fs::path data = folder.Path("data");
  const std::string input = testing_runs::WriteFile(data / "rec.txt", text);
  WriteSet(data, earlier);
  const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(::inotify_add_watch(inotify, data.c_str(), IN_CREATE), 0);

  // How long a slowed run takes, to spread the kills over it.
  const auto start = std::chrono::steady_clock::now();
  const pid_t timed = StartCli(Arguments(kSecond, input), folder.Path("out"), folder.Path("err"), RenameDelayMs());
  ASSERT_EQ(WaitCli(timed), 0) << ReadBytes(folder.Path("err"));
  const auto run_time = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  WriteSet(data, earlier);
  for (const std::string& name : OtherNames(data)) fs::remove(data / name);

  std::mt19937 random(20261216);
  std::map<std::string, int> outcomes;
  const int kills = Kills();
  for (int kill = 0; kill < kills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill + 1));
    char drained[4096];
    while (::read(inotify, drained, sizeof drained) > 0) {
    }
    const pid_t run = StartCli(Arguments(kSecond, input), folder.Path("out"), folder.Path("err"), RenameDelayMs());
    ASSERT_GT(run, 0);
    // Every other kill waits for the commit to begin and strikes within the
    // renames; the rest strike anywhere in the run.
    if (kill % 2 == 1 && WaitForCommit(inotify, std::chrono::duration_cast<std::chrono::milliseconds>(run_time) * 2)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(
          std::uniform_int_distribution<int>(0, RenameDelayMs() * static_cast<int>(kSuffixes.size()))(random)));
    } else {
      std::this_thread::sleep_for(
          std::chrono::microseconds(std::uniform_int_distribution<long>(0, run_time.count() * 11 / 10)(random)));
    }
    ::kill(-run, SIGKILL);
    WaitCli(run);

    // Each file is one run's, whole, even before a half-done commit is
    // finished.
    const ResultSetBytes found = ResultsIn(data);
    for (const auto& [name, bytes] : found) {
      EXPECT_TRUE(bytes == earlier.at(name) || bytes == own.at(name)) << name << " is neither run's";
    }
    CompleteInterruptedCommits(data.string());
    const ResultSetBytes completed = ResultsIn(data);
    const bool whole_earlier = completed == earlier;
    const bool whole_own = completed == own;
    EXPECT_TRUE(whole_earlier || whole_own) << "a mixed set";
    ++outcomes[found != completed ? "finished half-done commit" : whole_earlier ? "earlier set" : "own set"];
    // Only the run's temporaries may remain, never a commit marker.
    for (const std::string& name : OtherNames(data)) {
      EXPECT_NE(name.find(".arflow-"), std::string::npos) << name;
      EXPECT_FALSE(name.ends_with(".commit")) << name;
      fs::remove(data / name);
    }
    if (!whole_earlier) WriteSet(data, earlier);
  }
  ::close(inotify);
  for (const auto& [outcome, count] : outcomes) std::cout << "  " << outcome << ": " << count << "\n";
}

TEST_F(ResultSetWhole, TwoRunsAtOnceLeaveOneRunsSetWhole) {
  const std::string text = InputText();
  const ResultSetBytes first = ReferenceSet(kFirst, text);
  const ResultSetBytes second = ReferenceSet(kSecond, text);
  ScratchFolder folder;
  const fs::path data = folder.Path("data");
  const std::string input = testing_runs::WriteFile(data / "rec.txt", text);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    // Slowed renames make the two commits meet.
    const pid_t a = StartCli(Arguments(kFirst, input), folder.Path("out-a"), folder.Path("err-a"), RenameDelayMs());
    const pid_t b = StartCli(Arguments(kSecond, input), folder.Path("out-b"), folder.Path("err-b"), RenameDelayMs());
    EXPECT_EQ(WaitCli(a), 0) << ReadBytes(folder.Path("err-a"));
    EXPECT_EQ(WaitCli(b), 0) << ReadBytes(folder.Path("err-b"));
    const ResultSetBytes found = ResultsIn(data);
    EXPECT_TRUE(found == first || found == second) << "a mixed set";
    EXPECT_EQ(OtherNames(data), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace arflow
