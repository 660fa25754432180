// arflow-cli --significance: the threshold tables beside the results, the
// record of what they rest on, and the refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "analysis/exact/result_names.h"
#include "analysis/results/connectivity_table_reader.h"
#include "analysis/results/model_record.h"
#include "analysis/results/threshold_tables.h"
#include "tests/cli/cli_process.h"
#include "tests/scratch_folder.h"

namespace arflow {
namespace {

using testing_cli::Outcome;
using testing_cli::RunCli;
using testing_files::ReadBytes;
using testing_files::ScratchFolder;

TEST(Significance, WritesThresholdTablesInTheFormatOfTheTables) {
  ScratchFolder folder;
  const std::string example = folder.Write("five_series.txt", ReadBytes(ARFLOW_EXAMPLE_FILE));
  const Outcome run = RunCli({"--alpha", "0.05", "--fdr", example});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string icoh = ReplaceExtension(example, kICohThresholdSuffix);
  const std::string gpdc = ReplaceExtension(example, kGPDCThresholdSuffix);
  EXPECT_NE(run.out.find(icoh + "\n" + gpdc + "\n"), std::string::npos) << run.out;

  for (const std::string& path : {icoh, gpdc}) {
    SCOPED_TRACE(path);
    // The reader of the tables takes them as they are.
    const ConnectivityTable table = ReadConnectivityTable(path);
    ASSERT_EQ(table.NV, 5);
    ASSERT_EQ(table.NumLines, 128);
    for (int i = 1; i <= 5; ++i) {
      EXPECT_EQ(table.Value(1, i, i % 5 + 1), 0) << "frequency zero";
      EXPECT_EQ(table.Value(41, i, i), 0) << "diagonal";
      // Near the 5% quantile of a chi-square sum (about 6) over NT = 2000,
      // scaled by the measure's denominator.
      EXPECT_GT(table.Value(41, i, i % 5 + 1), 1e-4);
      EXPECT_LT(table.Value(41, i, i % 5 + 1), 0.05);
    }
    // The header and the first line are those of the measure's own table.
    const std::string measure = ReadBytes(path == icoh ? ReplaceExtension(example, kICohTableSuffix)
                                                       : ReplaceExtension(example, kGPDCTableSuffix));
    const std::string threshold = ReadBytes(path);
    EXPECT_EQ(threshold.substr(0, threshold.find('\n', threshold.find('\n') + 1)),
              measure.substr(0, measure.find('\n', measure.find('\n') + 1)));
  }
  const nlohmann::json record = nlohmann::json::parse(ReadBytes(ReplaceExtension(example, kModelRecordSuffix)));
  const nlohmann::json& significance = record["significance"];
  EXPECT_EQ(significance["method"], "asymptotic");
  EXPECT_EQ(significance["alpha"], 0.05);
  // The five links of the example at 128 frequencies survive the correction.
  EXPECT_GE(significance["fdr"]["gpdc"]["discoveries"].get<int>(), 5 * 100);
  EXPECT_EQ(significance["fdr"]["icoh"]["tested"], 20 * 128);
}

TEST(Significance, WithoutItNothingMoreIsWritten) {
  ScratchFolder folder;
  const std::string example = folder.Write("five_series.txt", ReadBytes(ARFLOW_EXAMPLE_FILE));
  ASSERT_EQ(RunCli({example}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(ReplaceExtension(example, kICohThresholdSuffix)));
  EXPECT_TRUE(nlohmann::json::parse(ReadBytes(ReplaceExtension(example, kModelRecordSuffix)))["significance"].is_null());
}

TEST(Significance, RefusesALevelOutsideItsRange) {
  ScratchFolder folder;
  const std::string example = folder.Write("five_series.txt", ReadBytes(ARFLOW_EXAMPLE_FILE));
  for (const char* alpha : {"0", "0.6", "1", "-0.01", "0.05x", "five"}) {
    SCOPED_TRACE(alpha);
    const Outcome run = RunCli({"--alpha", alpha, "--outdir", folder.Path("out"), example});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, example + ": --alpha must be a number in (0, 0.5], not \"" + alpha + "\"\n");
    EXPECT_FALSE(std::filesystem::exists(folder.Path("out/five_series-iCoh.txt")));
  }
  EXPECT_EQ(RunCli({"--significance", "bootstrap", example}).status, 2);
}

}  // namespace
}  // namespace arflow
