#pragma once

// The cases that the window and the command line must both come through with
// the input file untouched: result files that can't be written (the earlier
// results staying as they were), links at result names, runs that finish or
// are refused, and inputs under long and odd paths.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/exact/analysis_run.h"
#include "analysis/exact/result_names.h"
#include "prepare/run_preparation.h"
#include "tests/fault_injection.h"
#include "tests/scratch_folder.h"

namespace arflow::testing_runs {

namespace fs = std::filesystem;

// The four parameter texts of a run: series, AR order, samples, frequencies.
struct Fields {
  const char* series;
  const char* order;
  const char* samples;
  const char* freqs;
};

// n lines of NV pseudo-random values in [-1, 1), each ended by CR LF; with
// zeroLast the last series is 0 throughout, which makes the covariance singular.
inline std::string SampleText(int n, int NV, bool zeroLast = false) {
  uint32_t state = 12345;
  std::string text;
  for (int row = 0; row < n; ++row) {
    for (int series = 1; series <= NV; ++series) {
      state = state * 1664525u + 1013904223u;
      const double value = zeroLast && series == NV ? 0.0 : state / 2147483648.0 - 1.0;
      text += std::to_string(value) + (series < NV ? " " : "\r\n");
    }
  }
  return text;
}

// A case's name as a test name: its words run together, each capitalised.
inline std::string TestName(std::string_view name) {
  std::string test_name;
  bool word_start = true;
  for (const char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      test_name += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      word_start = false;
    } else {
      word_start = true;
    }
  }
  return test_name;
}

// What a fault case needs beyond its arrangement in the folder.
enum class Needs {
  kNothing,
  kOrdinaryUser,   // the run is made as an ordinary user: root ignores permissions
  kSmallDisk,      // the input's folder is a small tmpfs, mounted before the input is written
  kFileSizeLimit,  // no file may grow beyond kFileSizeLimit bytes
};

inline constexpr std::size_t kSmallDiskBytes = 128 * 1024;
inline constexpr std::size_t kFileSizeLimit = 64 * 1024;

// 300 samples of 3 series make about 9 KB; each table has 4096 lines of 9
// fields, near 600 KB, and so overruns both the small disk and the limit,
// while the model file fits.
inline constexpr Fields kFaultFields{"3", "2", "0", "4096"};
inline std::string FaultInput() { return SampleText(300, 3); }

// A result file that can't be written. arrange() prepares the folder once the
// input and the earlier results are written; the message must name the
// result file of suffix `blocked` and end with `reason`.
struct ResultFault {
  const char* name;
  Needs needs;
  std::string_view blocked;
  const char* reason;
  void (*arrange)(const fs::path& input);
};

// GoogleTest names a failing case by this.
inline void PrintTo(const ResultFault& fault, std::ostream* out) { *out << fault.name; }

inline fs::path ResultPath(const fs::path& input, std::string_view suffix) {
  return ReplaceExtension(input.string(), suffix);
}

// A folder in place of the earlier result of that suffix.
inline void FolderAt(const fs::path& input, std::string_view suffix) {
  fs::remove(ResultPath(input, suffix));
  fs::create_directory(ResultPath(input, suffix));
}

inline const ResultFault kResultFaults[] = {
    {"a read-only folder", Needs::kOrdinaryUser, kModelFileSuffix, "Permission denied",
     [](const fs::path& input) { ::chmod(input.parent_path().c_str(), 0555); }},
    {"a read-only model file in a folder open to all", Needs::kOrdinaryUser, kModelFileSuffix, "Permission denied",
     [](const fs::path& input) {
       ::chmod(input.parent_path().c_str(), 0777);
       for (std::string_view suffix : {kICohTableSuffix, kGPDCTableSuffix}) {
         ::chmod(ResultPath(input, suffix).c_str(), 0666);
       }
       ::chmod(ResultPath(input, kModelFileSuffix).c_str(), 0444);
     }},
    {"a folder at the model file's name", Needs::kNothing, kModelFileSuffix, "Is a directory",
     [](const fs::path& input) { FolderAt(input, kModelFileSuffix); }},
    {"a folder at the iCoh table's name", Needs::kNothing, kICohTableSuffix, "Is a directory",
     [](const fs::path& input) { FolderAt(input, kICohTableSuffix); }},
    {"a folder at the gPDC table's name", Needs::kNothing, kGPDCTableSuffix, "Is a directory",
     [](const fs::path& input) { FolderAt(input, kGPDCTableSuffix); }},
    {"a disk that fills up during the iCoh table", Needs::kSmallDisk, kICohTableSuffix, "No space left on device",
     [](const fs::path&) {}},
    {"a file size limit reached during the iCoh table", Needs::kFileSizeLimit, kICohTableSuffix, "File too large",
     [](const fs::path&) {}},
};

// A link standing at a result name, which the run replaces by the result
// without touching what the link leads to. No file named `never_created`,
// when given, may appear in the input's folder.
struct LinkAtResult {
  const char* name;
  std::string_view suffix;
  void (*make)(const fs::path& input, const fs::path& result);
  const char* never_created = nullptr;
  // A hard link to the input: replacing it takes one from the input's count
  // of links, which its watch sees as a change of attributes.
  bool links_the_input = false;
};

inline void PrintTo(const LinkAtResult& link, std::ostream* out) { *out << link.name; }

inline const LinkAtResult kLinksAtResults[] = {
    {"a symbolic link to the input at the iCoh table's name", kICohTableSuffix,
     [](const fs::path& input, const fs::path& result) { fs::create_symlink(input.filename(), result); }},
    {"a dangling symbolic link at the gPDC table's name", kGPDCTableSuffix,
     [](const fs::path&, const fs::path& result) { fs::create_symlink("elsewhere.txt", result); }, "elsewhere.txt"},
    {"a hard link to the input at the model file's name", kModelFileSuffix,
     [](const fs::path& input, const fs::path& result) { fs::create_hard_link(input, result); }, nullptr, true},
};

// Makes the link at its result name beside a small input, calls run(input),
// which runs a front end on it with kOddPathFields and checks that the run
// succeeded, and checks that the result replaced the link and that what the
// link led to, the input among them, is untouched.
template <typename Run>
void ExpectLinkReplacedByResult(const LinkAtResult& link, Run run) {
  testing_files::ScratchFolder folder;
  const std::string input = folder.Write("rec.txt", SampleText(200, 3));
  const fs::path result = ResultPath(input, link.suffix);
  link.make(input, result);
  const testing_files::InputWatch watch(input);
  run(input);
  EXPECT_EQ(watch.Changes(), link.links_the_input ? "attributes changed; " : "");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(result)));
  EXPECT_EQ(fs::hard_link_count(result), 1u);
  EXPECT_EQ(fs::hard_link_count(input), 1u);
  if (link.never_created) {
    EXPECT_FALSE(fs::exists(folder.Path(link.never_created)));
  }
}

// Writes the text to a new file at path, making its folders.
inline std::string WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

// Every entry of a folder, hidden ones included, with the bytes of each file
// ("<folder>" for a folder, "-> target" for a symbolic link): what a failed
// run must leave exactly as it found it.
inline std::map<std::string, std::string> FolderContents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      contents[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      contents[name] = "<folder>";
    } else {
      contents[name] = testing_files::ReadBytes(entry.path().string());
    }
  }
  return contents;
}

// The parameters of the good run that writes the earlier results of a fault
// scene: few frequencies, so that its files fit on the small disk and under
// the size limit, and differ from a fault run's.
inline constexpr Fields kEarlierFields{"3", "2", "0", "8"};

// The three result files of a good run on `input` with `fields`, through the
// analysis itself, as either front end would write them.
inline void WriteEarlierResults(const std::string& input, const Fields& fields) {
  RunFields run;
  run.FN = input;
  if (!PrepareRun({fields.series, fields.order, fields.samples, fields.freqs}, run, {})) {
    ADD_FAILURE() << "the earlier run on " << input << " was refused";
    return;
  }
  iCoh_Do1(run.FN, run.X, run.Q, run.NFreq);
}

// The input of a fault case, alone in a folder where the ordinary user may
// read it, beside the results of an earlier good run, with the fault
// arranged; the folder is writable again afterwards, so that it can be
// removed.
class FaultScene {
 public:
  explicit FaultScene(const ResultFault& fault) : folder_(scratch_.Path("data")) {
    fs::permissions(scratch_.Path(""), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    if (fault.needs == Needs::kSmallDisk) {
      disk_.emplace(folder_, kSmallDiskBytes);
      if (!disk_->mounted()) return;
    }
    input_ = WriteFile(folder_ / "rec.txt", FaultInput());
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    WriteEarlierResults(input_, kEarlierFields);
    fault.arrange(input_);
    before_ = FolderContents(folder_);
  }
  ~FaultScene() { ::chmod(folder_.c_str(), 0755); }
  FaultScene(const FaultScene&) = delete;
  FaultScene& operator=(const FaultScene&) = delete;

  // Empty when the scene stands; otherwise why it can't be made here.
  std::string unavailable() const { return disk_ && !disk_->mounted() ? disk_->why() : ""; }
  const std::string& input() const { return input_; }
  const fs::path& folder() const { return folder_; }
  // The folder as the fault run found it: the input, the earlier results
  // and the fault.
  const std::map<std::string, std::string>& before() const { return before_; }

 private:
  testing_files::ScratchFolder scratch_;
  fs::path folder_;
  std::optional<testing_files::SmallDisk> disk_;
  std::string input_;
  std::map<std::string, std::string> before_;
};

// A run whose transfer matrices need some 3 GB: 128 series at 4096
// frequencies, 131 KB a matrix, three stores of 8192 matrices. Its input is
// small, and so are the earlier results, at 8 frequencies.
inline constexpr Fields kOutOfMemoryFields{"128", "1", "0", "4096"};
inline constexpr Fields kOutOfMemoryEarlierFields{"128", "1", "0", "8"};
inline std::string OutOfMemoryInput() { return SampleText(600, 128); }
// What the run may map beyond the test process's own size.
inline constexpr rlim_t kOutOfMemoryHeadroom = rlim_t{256} << 20;

// AddressSanitizer reserves terabytes of shadow memory, which no limit on
// the address space leaves room for.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kCanLimitMemory = false;
#else
inline constexpr bool kCanLimitMemory = true;
#endif

// A run that finishes, or is refused before or during the analysis.
struct InputRun {
  const char* name;
  std::string text;
  Fields fields;
  bool finishes;
};

inline std::vector<InputRun> InputRuns() {
  return {
      {"samples counted", SampleText(200, 3), {"3", "2", "0", "64"}, true},
      {"samples given", SampleText(200, 3), {"3", "2", "150", "64"}, true},
      {"a refused field", SampleText(200, 3), {"3", "0", "0", "64"}, false},
      {"a token that is not a number", "ch1 ch2 ch3\r\n1 2 3\r\n4 5 6\r\n", {"3", "1", "2", "8"}, false},
      {"a value beyond the range of doubles", "1 2 3\r\n4 1e999 6\r\n", {"3", "1", "0", "8"}, false},
      {"a singular covariance", SampleText(100, 3, true), {"3", "1", "0", "8"}, false},
  };
}

// An input under an unusual path, made in `root` (which exists); returns the
// path under which the run is asked for.
struct OddPath {
  const char* name;
  fs::path (*make)(const fs::path& root);
  bool utf8 = true;  // false: the name is no UTF-8 text, which only the command line can take
};

inline const OddPath kOddPaths[] = {
    {"spaces in the folder and the name",
     [](const fs::path& root) { return root / "my recordings" / "subject 01 rest.txt"; }},
    {"non-ASCII letters",
     [](const fs::path& root) { return root / "donn\u00e9es \u00e9t\u00e9" / "sujet-\u00b5V-\u8111\u7535.txt"; }},
    {"a path of more than 300 bytes",
     [](const fs::path& root) {
       fs::path path = root;
       for (int i = 0; i < 4; ++i) path /= std::string(70, static_cast<char>('a' + i));
       return path / (std::string(60, 'r') + ".txt");
     }},
    {"a symbolic link to the folder",
     [](const fs::path& root) {
       fs::create_directories(root / "real folder");
       fs::create_directory_symlink(root / "real folder", root / "linked");
       return root / "linked" / "samples.txt";
     }},
    {"a dot in the folder and none in the name", [](const fs::path& root) { return root / "run.1" / "recording"; }},
    {"a Latin-1 byte in the name", [](const fs::path& root) { return root / "caf\xe9.txt"; }, false},
};

inline constexpr Fields kOddPathFields{"3", "2", "0", "64"};

}  // namespace arflow::testing_runs
