// arflow-cli with result files that can't be written, with runs that finish
// or are refused, and with inputs under odd paths: the input file is never
// opened for writing nor changed, and a failure is never reported as success.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/exact/result_names.h"
#include "tests/cli/cli_process.h"
#include "tests/fault_injection.h"
#include "tests/input_safety_cases.h"
#include "tests/scratch_folder.h"

namespace arflow {
namespace {

namespace fs = std::filesystem;
using testing_cli::CliUser;
using testing_cli::Outcome;
using testing_cli::RunCli;
using testing_files::FileSizeLimit;
using testing_files::InputWatch;
using testing_files::ScratchFolder;
using testing_runs::Fields;
using testing_runs::Needs;

// Builds the command line with the four options taken from the fields as strings, in this order,
// and the input path last, so the CLI reads the input as its only positional argument.
std::vector<std::string> Arguments(const Fields& fields, const std::string& input) {
  return {"--series", fields.series, "--order", fields.order, "--samples", fields.samples,
          "--freqs",  fields.freqs,  input};
}

// One instance per entry of testing_runs::kResultFaults, as instantiated below.
class ResultFaultTest : public testing::TestWithParam<testing_runs::ResultFault> {};

// Each fault must end the run with status 1, nothing on standard output, an error that names the
// input and then the blocked result path with the fault's reason, the input unchanged, and the
// folder holding exactly what it held before the run.
TEST_P(ResultFaultTest, EndsWithAMessageNamingTheFileAndAFailingStatus) {
  const testing_runs::ResultFault& fault = GetParam();
  const testing_runs::FaultScene scene(fault);
  // A scene that reports a non-empty reason can't be set up here, and the test is skipped with
  // that reason.
  if (!scene.unavailable().empty()) GTEST_SKIP() << scene.unavailable();
  const std::string& input = scene.input();
  // The watch is made before the run, so Changes() covers everything the run does to the input.
  const InputWatch watch(input);

  Outcome run;
  {
    // The limit lives only inside this block, so it covers the RunCli call and none of the checks
    // below.
    std::optional<FileSizeLimit> limit;
    if (fault.needs == Needs::kFileSizeLimit) limit.emplace(testing_runs::kFileSizeLimit);
    // The ordinary user is used only for faults that need it; every other fault runs as kSelf.
    run = RunCli(Arguments(testing_runs::kFaultFields, input),
                 fault.needs == Needs::kOrdinaryUser ? CliUser::kOrdinary : CliUser::kSelf);
  }
  const std::string blocked = testing_runs::ResultPath(input, fault.blocked).string();
  EXPECT_EQ(run.status, 1) << run.err;
  // With input "/d/s.txt" the message must start "/d/s.txt: can't " and end with the blocked path
  // in double quotes, then ": ", the fault's reason and a newline.
  EXPECT_TRUE(run.err.starts_with(input + ": can't ")) << run.err;
  EXPECT_TRUE(run.err.ends_with("\"" + blocked + "\": " + fault.reason + "\n")) << run.err;
  EXPECT_EQ(watch.Changes(), "");
  // The earlier results as they were, and no temporary left beside them.
  EXPECT_EQ(testing_runs::FolderContents(scene.folder()), scene.before());
  EXPECT_EQ(run.out, "");
}

// The lambda names each instance after its param's name field, passed through TestName.
INSTANTIATE_TEST_SUITE_P(ArflowCli, ResultFaultTest, testing::ValuesIn(testing_runs::kResultFaults),
                         [](const auto& test) { return testing_runs::TestName(test.param.name); });

class LinkAtResultTest : public testing::TestWithParam<testing_runs::LinkAtResult> {};

TEST_P(LinkAtResultTest, IsReplacedByTheResultAndWhatItLinksToStaysUntouched) {
  // The run is handed to the helper as a callback, which gets the input path and asserts only that
  // the CLI succeeds.
  testing_runs::ExpectLinkReplacedByResult(GetParam(), [](const std::string& input) {
    const Outcome run = RunCli(Arguments(testing_runs::kOddPathFields, input));
    EXPECT_EQ(run.status, 0) << run.err;
  });
}

INSTANTIATE_TEST_SUITE_P(ArflowCli, LinkAtResultTest, testing::ValuesIn(testing_runs::kLinksAtResults),
                         [](const auto& test) { return testing_runs::TestName(test.param.name); });

// The earlier results must survive a run that fails for lack of memory: status 1, the exact
// message "<input>: Out of memory.", nothing on standard output and an unchanged folder.
TEST(ArflowCli, OutOfMemoryIsReportedAndWritesNothing) {
  if (!testing_runs::kCanLimitMemory) GTEST_SKIP() << "the sanitizers' shadow memory leaves no room for a limit";
  ScratchFolder folder;
  const std::string input = folder.Write("rec.txt", testing_runs::OutOfMemoryInput());
  testing_runs::WriteEarlierResults(input, testing_runs::kOutOfMemoryEarlierFields);
  // The snapshot is taken after the earlier results are written, so the comparison at the end
  // includes them.
  const auto before = testing_runs::FolderContents(folder.Path(""));
  Outcome run;
  {
    // The address-space limit is scoped to this block and so applies only to the run.
    const testing_files::AddressSpaceLimit limit(testing_runs::kOutOfMemoryHeadroom);
    run = RunCli(Arguments(testing_runs::kOutOfMemoryFields, input));
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, input + ": Out of memory.\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(testing_runs::FolderContents(folder.Path("")), before);
}

TEST(ArflowCli, NeverOpensTheInputForWritingWhetherTheRunFinishesOrNot) {
  // Each case gets a fresh folder, so one case's results can't affect the next.
  for (const testing_runs::InputRun& c : testing_runs::InputRuns()) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const std::string input = folder.Write("samples.txt", c.text);
    const InputWatch watch(input);
    const Outcome run = RunCli(Arguments(c.fields, input));
    EXPECT_EQ(run.status, c.finishes ? 0 : 1) << run.err;
    // A finished run prints nothing on standard error; a refused run must print something there.
    EXPECT_EQ(run.err.empty(), c.finishes) << run.err;
    EXPECT_EQ(watch.Changes(), "");
  }
}

// Standard output goes to /dev/full, where every write fails with "No space left on device".
TEST(ArflowCli, LostStandardOutputIsAFailure) {
  ScratchFolder folder;
  const std::string input = folder.Write("samples.txt", testing_runs::SampleText(200, 3));
  const char* const expected = "arflow-cli: can't write to the standard output: No space left on device\n";
  const Outcome run = RunCli(Arguments(testing_runs::kOddPathFields, input), CliUser::kSelf, "/dev/full");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, expected);
  // The gPDC table is still on disk, so losing standard output fails the run without stopping the
  // results from being written.
  EXPECT_TRUE(fs::is_regular_file(testing_runs::ResultPath(input, kGPDCTableSuffix)));
  // --version must report the same failure, since it writes only to standard output.
  const Outcome version = RunCli({"--version"}, CliUser::kSelf, "/dev/full");
  EXPECT_EQ(version.status, 1);
  EXPECT_EQ(version.err, expected);
}

TEST(ArflowCli, TakesLongAndOddPaths) {
  for (const testing_runs::OddPath& odd : testing_runs::kOddPaths) {
    SCOPED_TRACE(odd.name);
    ScratchFolder folder;
    // odd.make builds the odd path under the scratch folder, and the file is written there.
    const fs::path input = odd.make(folder.Path(""));
    testing_runs::WriteFile(input, testing_runs::SampleText(200, 3));
    const InputWatch watch(input);
    const Outcome run = RunCli(Arguments(testing_runs::kOddPathFields, input));
    ASSERT_EQ(run.status, 0) << run.err;
    // Each result must lie in the input's own folder and appear in standard output as a whole line
    // ending in a newline.
    for (std::string_view suffix : {kModelFileSuffix, kICohTableSuffix, kGPDCTableSuffix}) {
      const fs::path result = testing_runs::ResultPath(input, suffix);
      EXPECT_EQ(result.parent_path(), input.parent_path());
      EXPECT_TRUE(fs::is_regular_file(result)) << result;
      EXPECT_NE(run.out.find(result.string() + "\n"), std::string::npos) << run.out;
    }
    EXPECT_EQ(watch.Changes(), "");
  }
}

}  // namespace
}  // namespace arflow
