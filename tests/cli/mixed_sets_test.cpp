// Sets assembled from the files of two runs, as a copy by hand or an
// interrupted tool would leave them: the viewer's loader must tell a whole
// set from a mix by the record's sizes and SHA-256 of its run's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/exact/result_names.h"
#include "analysis/results/result_set.h"
#include "analysis/results/threshold_tables.h"
#include "tests/cli/cli_process.h"
#include "tests/scratch_folder.h"

namespace arflow {
namespace {

namespace fs = std::filesystem;
using testing_cli::RunCli;
using testing_files::ReadBytes;
using testing_files::ScratchFolder;

constexpr std::string_view kSuffixes[] = {kModelFileSuffix,     kICohTableSuffix,     kGPDCTableSuffix,
                                          kICohThresholdSuffix, kGPDCThresholdSuffix, kModelRecordSuffix};

// Two runs on the example of the same shape (series and frequencies), so that
// only the record can tell their files apart: "a" of order 3, "b" of order 2.
class MixedSets : public testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [run, order] : {std::pair{"a", "3"}, std::pair{"b", "2"}}) {
      fs::create_directory(runs_.Path(run));
      const testing_cli::Outcome outcome = RunCli({"--series", "5", "--order", order, "--freqs", "64",
                                                   "--significance", "asymptotic", "--outdir", runs_.Path(run),
                                                   ARFLOW_EXAMPLE_FILE});
      ASSERT_EQ(outcome.status, 0) << outcome.err;
    }
  }

  // The set in a folder of its own: each file from run "a", except those
  // whose suffixes are in from_b, which come from run "b".
  std::string Assemble(const std::set<std::string_view>& from_b) {
    for (std::string_view suffix : kSuffixes) {
      const std::string name = "five_series" + std::string(suffix);
      fs::copy_file(runs_.Path((from_b.contains(suffix) ? "b/" : "a/") + name), set_.Path(name),
                    fs::copy_options::overwrite_existing);
    }
    return set_.Path("five_series");
  }

  ScratchFolder runs_, set_;
};

TEST_F(MixedSets, AWholeSetLoadsWithItsRecordAndThresholds) {
  const std::string stem = Assemble({});
  const ResultSet results = LoadResults(stem + std::string(kGPDCTableSuffix));
  ASSERT_TRUE(results.record) << results.recordMissing;
  EXPECT_EQ(results.record->order, 3);
  EXPECT_TRUE(results.icohSignificance && results.gpdcSignificance);
  EXPECT_TRUE(results.notes.empty());
}

TEST_F(MixedSets, FilesOfAnotherRunAmongTheRecordedRunsAreRefused) {
  struct Case {
    std::set<std::string_view> from_b;
    std::string_view opened;
    std::string_view stranger;  // the file the message must name
    std::string_view member;
  };
  const Case cases[] = {
      {{kICohTableSuffix}, kGPDCTableSuffix, kICohTableSuffix, kGPDCTableSuffix},
      {{kICohTableSuffix}, kICohTableSuffix, kICohTableSuffix, kGPDCTableSuffix},
      {{kModelFileSuffix}, kICohTableSuffix, kModelFileSuffix, kICohTableSuffix},
      {{kModelFileSuffix, kGPDCTableSuffix, kGPDCThresholdSuffix}, kICohTableSuffix, kGPDCTableSuffix,
       kICohTableSuffix},
  };
  for (const Case& c : cases) {
    const std::string stem = Assemble(c.from_b);
    try {
      LoadResults(stem + std::string(c.opened));
      ADD_FAILURE() << "loaded a mixed set, opened at " << c.opened;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()),
                stem + std::string(c.stranger) + " is not of the run that wrote " + stem + std::string(c.member) +
                    ": " + stem + std::string(kModelRecordSuffix) + " gives the size and SHA-256 of each file of " +
                    "that run, and " + stem + std::string(c.stranger) +
                    " differs. Run the analysis again to make the set whole");
    }
  }
}

// A later run that writes no record (the window) leaves the earlier record
// beside its files: the set is the later run's, and the record is left out.
TEST_F(MixedSets, TablesOfAnotherRunThanTheRecordLeaveTheRecordAndItsThresholdsOut) {
  const std::string stem = Assemble({kModelFileSuffix, kICohTableSuffix, kGPDCTableSuffix});
  const ResultSet results = LoadResults(stem + std::string(kICohTableSuffix));
  EXPECT_FALSE(results.record);
  EXPECT_EQ(results.recordMissing, stem + std::string(kModelRecordSuffix) + " is the record of another run than " +
                                       stem + std::string(kICohTableSuffix) +
                                       ": its order table and checks are not shown.");
  EXPECT_FALSE(results.icohSignificance || results.gpdcSignificance);
  ASSERT_EQ(results.notes.size(), 2u);
  EXPECT_EQ(results.notes[0], stem + std::string(kICohThresholdSuffix) +
                                  " is not of the run that wrote the tables: its thresholds are not shown.");
}

TEST_F(MixedSets, AThresholdTableOfAnotherRunIsLeftOutWithANote) {
  const std::string stem = Assemble({kGPDCThresholdSuffix});
  const ResultSet results = LoadResults(stem + std::string(kICohTableSuffix));
  EXPECT_TRUE(results.record);
  EXPECT_TRUE(results.icohSignificance);
  EXPECT_FALSE(results.gpdcSignificance);
  EXPECT_EQ(results.notes, std::vector<std::string>{stem + std::string(kGPDCThresholdSuffix) +
                                                    " is not of the run that wrote the tables: its thresholds are "
                                                    "not shown."});
}

// Records of earlier versions name no files: their sets load as before.
TEST_F(MixedSets, ARecordWithoutItsRunsFilesChecksNothing) {
  const std::string stem = Assemble({kICohTableSuffix});
  const std::string record_path = stem + std::string(kModelRecordSuffix);
  nlohmann::ordered_json record = nlohmann::ordered_json::parse(ReadBytes(record_path));
  record.erase("run");
  set_.Write("five_series" + std::string(kModelRecordSuffix), record.dump(2));
  const ResultSet results = LoadResults(stem + std::string(kGPDCTableSuffix));
  EXPECT_TRUE(results.record && results.icoh && results.gpdc);
}

}  // namespace
}  // namespace arflow
