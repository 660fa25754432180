/*
 * Tests PrepareRun, which parses the four field texts into RunFields: series, AR order, samples
 * and discrete frequencies. It checks them in a fixed order, then counts and reads the
 * blank-separated file FN into X. A refusal shows exactly one message through PreparationHooks. An
 * acceptance reports "count", "process" and "warn" events. SampleFiles writes every sample file
 * once into a temporary folder, and the parameterised refusal and acceptance tables run one
 * preparation per case.
 */
#include "prepare/run_preparation.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/scratch_folder.h"
#include "toolkit/parallel_for.h"

namespace arflow {
namespace {

namespace fs = std::filesystem;

// The sample files the cases choose from.
enum class File {
  // kNone gives an empty path, and kMissing a path that is never written.
  kNone, kMissing, kFolder, kLines1000x5, kNumbers1003, kThreeNumbers, kEmpty, kHeader,
  kLines8, kLines22, kLines23, kRemarks, kRemarkAtLine31, kCommas
};

class SampleFiles {
 public:
  // The folder's name carries the process id, so each process writes and removes its own files.
  SampleFiles() : dir_(fs::temp_directory_path() / ("arflow-preparation-" + std::to_string(::getpid()))) {
    // "folder.txt" is made a directory, so a name that looks like a text file can't be opened as
    // one.
    fs::create_directories(dir_ / "folder.txt");
    Write("lines1000x5.txt", Lines(1000));
    // 200 lines of five values and one line of three make 1003 values. Counted against 5 series,
    // they give 200 samples.
    Write("numbers1003.txt", Lines(200) + "7 8 9\r\n");
    Write("three.txt", "1 2 3\r\n");
    Write("empty.txt", "");
    Write("header.txt", "ch1 ch2 ch3 ch4 ch5\r\n1 2 3 4 5\r\n");
    Write("lines8.txt", Lines(8));
    // 22 and 23 lines straddle the fewest samples that 5 series at order 3 need: 23.
    Write("lines22.txt", Lines(22));
    Write("lines23.txt", Lines(23));
    std::string remarks;
    for (int row = 1; row <= 40; ++row) remarks += "1 2 3 4 " + std::to_string(row) + " # row\r\n";
    Write("remarks.txt", remarks);
    Write("remark31.txt", Lines(30) + "# the end\r\n");
    Write("commas.txt", "1.0,2.0,3.0,4.0,5.0\r\n");
  }
  // Runs at program exit and removes every file written.
  ~SampleFiles() { fs::remove_all(dir_); }

  std::string Path(File file) const {
    switch (file) {
      case File::kNone: return "";
      case File::kMissing: return (dir_ / "missing.txt").string();
      case File::kFolder: return (dir_ / "folder.txt").string();
      case File::kLines1000x5: return (dir_ / "lines1000x5.txt").string();
      case File::kNumbers1003: return (dir_ / "numbers1003.txt").string();
      case File::kThreeNumbers: return (dir_ / "three.txt").string();
      case File::kEmpty: return (dir_ / "empty.txt").string();
      case File::kHeader: return (dir_ / "header.txt").string();
      case File::kLines8: return (dir_ / "lines8.txt").string();
      case File::kLines22: return (dir_ / "lines22.txt").string();
      case File::kLines23: return (dir_ / "lines23.txt").string();
      case File::kRemarks: return (dir_ / "remarks.txt").string();
      case File::kRemarkAtLine31: return (dir_ / "remark31.txt").string();
      case File::kCommas: return (dir_ / "commas.txt").string();
    }
    // Reached only by a value outside the enum.
    return "";
  }

 private:
  // Lines "r 2 3 4 -r" for r = 1 to n, each ended by CR LF.
  static std::string Lines(int n) {
    std::string lines;
    for (int row = 1; row <= n; ++row) {
      lines += std::to_string(row) + " 2 3 4 " + std::to_string(-row) + "\r\n";
    }
    return lines;
  }

  void Write(const char* name, const std::string& text) {
    // Binary mode writes the CR LF endings byte for byte.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  fs::path dir_;
};

const SampleFiles& Files() {
  // A function-local static: the files are written on first use, once for all tests, and removed
  // at exit.
  static const SampleFiles files;
  return files;
}

// What a preparation told its caller, in order.
struct Outcome {
  bool ok = false;
  std::vector<std::string> messages;
  std::vector<std::string> events;  // "count N", "process" and "warn TEXT", in the order they came
};

Outcome Prepare(const FieldTexts& texts, RunFields& fields, bool frequencies_after_samples = false) {
  Outcome outcome;
  // The designated initialisers must follow the member order of PreparationHooks. LoadSamples and
  // Note stay empty, and frequenciesAfterSamples selects the command line's order of checks.
  const PreparationHooks hooks{
      .ShowMessage = [&](const std::string& m) { outcome.messages.push_back(m); },
      .ShowSampleCount = [&](const std::string& n) { outcome.events.push_back("count " + n); },
      .ProcessMessages = [&] { outcome.events.push_back("process"); },
      .Warn = [&](const std::string& m) { outcome.events.push_back("warn " + m); },
      .LoadSamples = {},
      .Note = {},
      .frequenciesAfterSamples = frequencies_after_samples,
  };
  outcome.ok = PrepareRun(texts, fields, hooks);
  return outcome;
}

// 5 series, order 3, 0 samples (count them from the file) and 128 frequencies.
const FieldTexts kDefaults{"5", "3", "0", "128"};
// The message contains a bare CR between its two lines.
const char* const kPowerOfTwo =
    "error in number of discrete frequencies, must be power of two:\r"
    "8 or 16 or 32 or 64 or 128 or 256 or ...";

template <class Case>
std::string NameOf(const testing::TestParamInfo<Case>& row) {
  return row.param.name;
}

struct RefusalCase {
  const char* name;
  FieldTexts texts;
  File file;
  const char* message;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusalTest : public testing::TestWithParam<RefusalCase> {};

// events stays empty: a refusal comes before any count, processing or warning.
TEST_P(RefusalTest, ShowsOnlyTheFirstBrokenRule) {
  const RefusalCase& c = GetParam();
  RunFields fields;
  fields.FN = Files().Path(c.file);
  const Outcome outcome = Prepare(c.texts, fields);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.messages, std::vector<std::string>{c.message});
  EXPECT_TRUE(outcome.events.empty());
}

// Refusal texts: "$FFFFFFFF" parses as -1, which is below 2. "$7FFFFFFF" is no power of two, and
// "$40000000" is one but above 4096. Order 16 with 8 frequencies is refused, since 16 >= 2 x 8.
INSTANTIATE_TEST_SUITE_P(
    Fields, RefusalTest,
    testing::Values(
        RefusalCase{"DefaultsWithoutFile", kDefaults, File::kNone, "select an input file"},
        RefusalCase{"OneSeries", {"1", "3", "0", "128"}, File::kLines1000x5,
                    "error in number of time series < 2"},
        RefusalCase{"SeriesAllOnes", {"$FFFFFFFF", "3", "0", "128"}, File::kLines1000x5,
                    "error in number of time series < 2"},
        RefusalCase{"SeriesNotANumber", {"x", "3", "0", "128"}, File::kLines1000x5,
                    "error in number of time series"},
        RefusalCase{"SeriesTrailingBlank", {"5 ", "3", "0", "128"}, File::kLines1000x5,
                    "error in number of time series"},
        RefusalCase{"OrderZero", {"5", "0", "0", "128"}, File::kLines1000x5, "error in AR order <1"},
        RefusalCase{"OrderNotANumber", {"5", "3.0", "0", "128"}, File::kLines1000x5,
                    "error in AR order"},
        RefusalCase{"SamplesNegative", {"5", "3", "-1", "128"}, File::kLines1000x5,
                    "error in number of time samples <0"},
        RefusalCase{"SamplesNotANumber", {"5", "3", "", "128"}, File::kLines1000x5,
                    "error in number of time samples"},
        RefusalCase{"FreqsSeven", {"5", "3", "0", "7"}, File::kLines1000x5,
                    "error in number of discrete frequencies <8"},
        RefusalCase{"FreqsNotANumber", {"5", "3", "0", "128k"}, File::kLines1000x5,
                    "error in number of discrete frequencies"},
        RefusalCase{"FreqsTwelve", {"5", "3", "0", "12"}, File::kLines1000x5, kPowerOfTwo},
        RefusalCase{"FreqsAllOnes", {"5", "3", "0", "$7FFFFFFF"}, File::kLines1000x5, kPowerOfTwo},
        RefusalCase{"FreqsAbove4096", {"5", "3", "0", "8192"}, File::kLines1000x5,
                    "error in number of discrete frequencies >4096"},
        RefusalCase{"FreqsFarAbove4096", {"5", "3", "0", "$40000000"}, File::kLines1000x5,
                    "error in number of discrete frequencies >4096"},
        RefusalCase{"OrderFillsMoreThanTheFftLength", {"5", "16", "0", "8"}, File::kLines1000x5,
                    "error in AR order >= 2 x number of discrete frequencies"},
        RefusalCase{"OrderHuge", {"5", "2147483647", "0", "4096"}, File::kLines1000x5,
                    "error in AR order >= 2 x number of discrete frequencies"},
        RefusalCase{"FileMissing", kDefaults, File::kMissing, "error in file: can't find"},
        RefusalCase{"FileIsAFolder", kDefaults, File::kFolder, "error in file: can't find"},
        RefusalCase{"CountBelowOneSample", kDefaults, File::kThreeNumbers,
                    "error in file: fewer values than time series"},
        RefusalCase{"CountOfEmptyFile", kDefaults, File::kEmpty,
                    "error in file: fewer values than time series"},
        RefusalCase{"CountStopsAtHeader", kDefaults, File::kHeader,
                    "the count of values stopped at line 1: \"ch1\" is not a number; give \"Number of time "
                    "samples\" to read files with remarks"}),
    NameOf<RefusalCase>);

// Several fields are wrong, and only the first rule in the check order is reported. The order is
// series, AR order, samples, frequencies, order against frequencies, a typed count of too few
// samples, and then the file.
INSTANTIATE_TEST_SUITE_P(
    SeveralWrong, RefusalTest,
    testing::Values(
        RefusalCase{"EveryField", {"1", "0", "-1", "7"}, File::kNone,
                    "error in number of time series < 2"},
        RefusalCase{"OrderBeforeSamples", {"5", "0", "x", "12"}, File::kNone,
                    "error in AR order <1"},
        RefusalCase{"SamplesBeforeFreqs", {"5", "3", "-1", "12"}, File::kMissing,
                    "error in number of time samples <0"},
        RefusalCase{"FreqsBeforeFile", {"5", "3", "0", "12"}, File::kNone, kPowerOfTwo},
        RefusalCase{"FreqsRangeBeforeFile", {"5", "3", "0", "8192"}, File::kMissing,
                    "error in number of discrete frequencies >4096"},
        RefusalCase{"OrderRangeBeforeFile", {"5", "16", "0", "8"}, File::kNone,
                    "error in AR order >= 2 x number of discrete frequencies"},
        RefusalCase{"TooFewTypedBeforeFile", {"5", "3", "22", "128"}, File::kNone,
                    "too few samples: 5 series at AR order 3 need at least 23 samples, 22 are asked for"}),
    NameOf<RefusalCase>);

// The command line's order: an order beyond the frequencies that the samples
// can't support either is refused for the samples, NV (P + 1) + P of them.
TEST(PrepareRun, FrequenciesLimitTheOrderOnlyWhereTheSamplesAllowIt) {
  // With frequencies checked after samples: order 5000 needs 5 x 5001 + 5000 = 30005 samples, so
  // the samples refuse it first. Order 16 needs only 5 x 17 + 16 = 101, within 1000 or 500, so the
  // frequency rule refuses it. Without a file, nothing can be counted.
  const char* const kFrequencies = "error in AR order >= 2 x number of discrete frequencies";
  const RefusalCase cases[] = {
      {"CountedBind", {"5", "5000", "0", "128"}, File::kLines1000x5,
       "too few samples: 5 series at AR order 5000 need at least 30005 samples, the file gives 1000"},
      {"TypedBind", {"5", "5000", "2000", "128"}, File::kLines1000x5,
       "too few samples: 5 series at AR order 5000 need at least 30005 samples, 2000 are asked for"},
      {"FrequenciesBindCounted", {"5", "16", "0", "8"}, File::kLines1000x5, kFrequencies},
      {"FrequenciesBindTyped", {"5", "16", "500", "8"}, File::kNone, kFrequencies},
      {"NoFileToCount", {"5", "16", "0", "8"}, File::kNone, "select an input file"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunFields fields;
    fields.FN = Files().Path(c.file);
    const Outcome outcome = Prepare(c.texts, fields, true);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.messages, std::vector<std::string>{c.message});
  }
}

// The lagged covariance of NV*(P+1) rows is a sum of NT - P outer products,
// so it needs NT >= NV*(P+1) + P; the case is 5 series at order 3.
INSTANTIATE_TEST_SUITE_P(
    TooFewSamples, RefusalTest,
    testing::Values(
        RefusalCase{"EightCounted", kDefaults, File::kLines8,
                    "too few samples: 5 series at AR order 3 need at least 23 samples, the file gives 8"},
        RefusalCase{"OneBelowTheFewestCounted", kDefaults, File::kLines22,
                    "too few samples: 5 series at AR order 3 need at least 23 samples, the file gives 22"},
        RefusalCase{"OneBelowTheFewestTyped", {"5", "3", "22", "128"}, File::kLines1000x5,
                    "too few samples: 5 series at AR order 3 need at least 23 samples, 22 are asked for"},
        RefusalCase{"TwoSeriesOrderOne", {"2", "1", "4", "8"}, File::kLines1000x5,
                    "too few samples: 2 series at AR order 1 need at least 5 samples, 4 are asked for"},
        RefusalCase{"CountStopsAtARemark", kDefaults, File::kRemarks,
                    "the count of values stopped at line 1: \"#\" is not a number; give \"Number of time "
                    "samples\" to read files with remarks"},
        RefusalCase{"CommasCounted", kDefaults, File::kCommas,
                    "line 1: \"1.0,2.0,3.0,4.0,5.0\" is not a number (values are separated by blanks; for "
                    "CSV files use .csv)"},
        RefusalCase{"CommasTyped", {"5", "3", "23", "128"}, File::kCommas,
                    "error in file: line 1: \"1.0,2.0,3.0,4.0,5.0\" is not a number (values are separated "
                    "by blanks; for CSV files use .csv)"}),
    NameOf<RefusalCase>);

// NFreq is twice the frequency count typed, and NT is the count typed or counted.
struct AcceptedCase {
  const char* name;
  FieldTexts texts;
  File file;
  int32_t NT, NFreq;
  std::vector<std::string> events;
};
void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.name; }

class AcceptedTest : public testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedTest, LoadsTheSamplesAndDoublesTheFrequencies) {
  const AcceptedCase& c = GetParam();
  RunFields fields;
  fields.FN = Files().Path(c.file);
  const Outcome outcome = Prepare(c.texts, fields);
  ASSERT_TRUE(outcome.ok) << testing::PrintToString(outcome.messages);
  EXPECT_TRUE(outcome.messages.empty());
  EXPECT_EQ(outcome.events, c.events);
  EXPECT_EQ(fields.NT, c.NT);
  EXPECT_EQ(fields.NFreq, c.NFreq);
  // X holds NT rows of P values.
  EXPECT_EQ(fields.X.NR, c.NT);
  EXPECT_EQ(fields.X.NC, fields.P);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, AcceptedTest,
    testing::Values(
        AcceptedCase{"Count1000Lines", kDefaults, File::kLines1000x5, 1000, 256,
                     {"count 1000", "process"}},
        AcceptedCase{"Count1003Numbers", kDefaults, File::kNumbers1003, 200, 256,
                     {"count 200", "process"}},
        AcceptedCase{"TypedSamples", {"5", "3", "23", "128"}, File::kLines1000x5, 23, 256, {}},
        AcceptedCase{"TheFewestCounted", kDefaults, File::kLines23, 23, 256, {"count 23", "process"}},
        AcceptedCase{"CountStopsAtARemarkAfterEnoughSamples", kDefaults, File::kRemarkAtLine31, 30, 256,
                     {"warn the count of values stopped at line 31: \"#\" is not a number; give \"Number of "
                      "time samples\" to read files with remarks",
                      "count 30", "process"}},
        AcceptedCase{"RemarksReadWithTypedSamples", {"5", "3", "40", "128"}, File::kRemarks, 40, 256, {}},
        AcceptedCase{"FreqsEight", {"5", "3", "0", "8"}, File::kLines1000x5, 1000, 16,
                     {"count 1000", "process"}},
        AcceptedCase{"FreqsHex", {"5", "3", "23", "$80"}, File::kLines1000x5, 23, 256, {}},
        AcceptedCase{"Freqs4096", {"5", "3", "23", "4096"}, File::kLines1000x5, 23, 8192, {}},
        AcceptedCase{"OrderFillsTheFftLength", {"5", "15", "95", "8"}, File::kLines1000x5, 95, 16,
                     {}},
        AcceptedCase{"BlanksAndSigns", {"\t +5", " 3", "+0", "  0x80"}, File::kLines1000x5, 1000,
                     256, {"count 1000", "process"}}),
    NameOf<AcceptedCase>);

// X is one-based, one row per line here: line r is "r 2 3 4 -r", so X[1][5] is -1 and X[1000][4]
// is 4.
TEST(PrepareRunTest, LoadsTheValuesOfEachLine) {
  RunFields fields;
  fields.FN = Files().Path(File::kLines1000x5);
  ASSERT_TRUE(Prepare(kDefaults, fields).ok);
  EXPECT_EQ(fields.X[1][1], 1.0);
  EXPECT_EQ(fields.X[1][5], -1.0);
  EXPECT_EQ(fields.X[1000][1], 1000.0);
  EXPECT_EQ(fields.X[1000][4], 4.0);
}

// FN is empty. The series and the order are stored as parsed even though order 0 is refused, while
// NT and NFreq stay 0.
TEST(PrepareRunTest, KeepsTheFieldsAssignedBeforeARefusal) {
  RunFields fields;
  const Outcome outcome = Prepare({"7", "0", "0", "128"}, fields);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(fields.P, 7);
  EXPECT_EQ(fields.Q, 0);
  EXPECT_EQ(fields.NT, 0);
  EXPECT_EQ(fields.NFreq, 0);

  // Refused at the file: the frequency count stays as typed.
  EXPECT_FALSE(Prepare({"5", "3", "0", "16"}, fields).ok);
  // The file refusal comes after the frequencies were parsed, so NFreq holds 16 as typed, not
  // doubled.
  EXPECT_EQ(fields.NFreq, 16);
}

// Each pass parses the texts again: the second pass gives 256, not 512, because the doubling
// starts from the text.
TEST(PrepareRunTest, ReparsesEveryTextOnEachPass) {
  RunFields fields;
  fields.FN = Files().Path(File::kLines1000x5);
  ASSERT_TRUE(Prepare(kDefaults, fields).ok);
  ASSERT_TRUE(Prepare(kDefaults, fields).ok);
  EXPECT_EQ(fields.NFreq, 256);
  EXPECT_EQ(fields.X.NR, 1000);

  // A later load replaces the earlier matrix.
  ASSERT_TRUE(Prepare({"2", "3", "11", "128"}, fields).ok);
  EXPECT_EQ(fields.X.NR, 11);
  EXPECT_EQ(fields.X.NC, 2);
  EXPECT_EQ(fields.X[11][2], 2.0);
}

TEST(PrepareRunTest, ReportsAFileThatCannotBeReadInFull) {
  struct Case {
    const char* name;
    FieldTexts texts;
    File file;
  };
  // A typed count meets "ch1", a typed count of 1001 exceeds the 1000 lines, and a counted run
  // uses 2 series.
  for (const Case& c : {Case{"HeaderWithTypedCount", {"5", "3", "23", "128"}, File::kHeader},
                        Case{"MoreSamplesThanTheFileHolds", {"5", "3", "1001", "128"},
                             File::kLines1000x5},
                        // The count is of values: 5001 / 2 rows, but each row of
                        // two takes a line of five.
                        Case{"CountedForFewerSeriesThanALineHolds", {"2", "3", "0", "128"},
                             File::kLines1000x5}}) {
    SCOPED_TRACE(c.name);
    RunFields fields;
    fields.FN = Files().Path(c.file);
    // X starts filled, so the test can see a refusal empty it.
    Create1(2, 2, fields.X);
    const Outcome outcome = Prepare(c.texts, fields);
    EXPECT_FALSE(outcome.ok);
    ASSERT_EQ(outcome.messages.size(), 1u);
    const std::string& message = outcome.messages.front();
    EXPECT_TRUE(message.starts_with("error in file: ")) << message;
    EXPECT_GT(message.size(), std::string("error in file: ").size()) << "no explanation";
    EXPECT_EQ(fields.X.NR, 0);
    EXPECT_EQ(fields.X.NC, 0);
  }
}

TEST(PrepareRunTest, NamesTheTokenThatIsNoNumber) {
  RunFields fields;
  fields.FN = Files().Path(File::kHeader);
  const Outcome outcome = Prepare({"5", "3", "23", "128"}, fields);
  // Reading with a typed count prefixes "error in file: " and gives no advice about remarks,
  // unlike the counting pass.
  EXPECT_EQ(outcome.messages, std::vector<std::string>{"error in file: line 1: \"ch1\" is not a number"});
}

// A large file is counted and read on every core, its rows taken from the
// counting pass where each line holds one: what the caller is told and the
// samples it gets are those of one thread's two passes.
TEST(PrepareRunTest, PreparesALargeFileAsOneThreadDoes) {
  testing_files::ScratchFolder folder;
  std::string lines;
  // Builds at least 3 MiB of lines, each holding five values with fractions and an exponent.
  for (int row = 1; lines.size() < (std::size_t{3} << 20); ++row) {
    lines += std::to_string(row) + ".5 2 3e-1 4 " + std::to_string(-row) + "\r\n";
  }
  const std::string path = folder.Write("large.txt", lines);
  struct Case {
    const char* name;
    FieldTexts texts;
  };
  // Five series, a row per line; two, which the count and the rows disagree on.
  for (const Case& c : {Case{"RowPerLine", {"5", "3", "0", "128"}}, Case{"FewerSeries", {"2", "3", "0", "128"}}}) {
    SCOPED_TRACE(c.name);
    Outcome outcomes[2];
    std::vector<uint64_t> samples[2];
    for (const int32_t threads : {1, 2}) {
      // The thread limit is 1 and then 2, and is restored to every available core after the loop.
      SetThreadLimit(threads);
      RunFields fields;
      fields.FN = path;
      outcomes[threads - 1] = Prepare(c.texts, fields);
      for (int32_t i = 1; i <= fields.X.NR; ++i)
        for (int32_t j = 1; j <= fields.X.NC; ++j) samples[threads - 1].push_back(std::bit_cast<uint64_t>(fields.X[i][j]));
    }
    SetThreadLimit(AvailableCores());
    EXPECT_EQ(outcomes[1].ok, outcomes[0].ok);
    EXPECT_EQ(outcomes[1].messages, outcomes[0].messages);
    EXPECT_EQ(outcomes[1].events, outcomes[0].events);
    EXPECT_TRUE(samples[1] == samples[0]);
  }
}

// Every hook is empty: both an acceptance and a refusal must run without calling any of them.
TEST(PrepareRunTest, RunsWithoutHooks) {
  RunFields fields;
  fields.FN = Files().Path(File::kLines1000x5);
  EXPECT_TRUE(PrepareRun(kDefaults, fields, {}));
  EXPECT_FALSE(PrepareRun({"1", "3", "0", "128"}, fields, {}));
}

}  // namespace
}  // namespace arflow
