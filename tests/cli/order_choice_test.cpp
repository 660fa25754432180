// arflow-cli --order auto, and the model record of every run.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "analysis/exact/result_names.h"
#include "analysis/results/model_record.h"
#include "tests/cli/cli_process.h"
#include "tests/scratch_folder.h"

namespace arflow {
namespace {

using testing_cli::Outcome;
using testing_cli::RunCli;
using testing_files::ReadBytes;
using testing_files::ScratchFolder;

// The three files that the automatic run and the fixed run of the same order must produce byte for
// byte alike.
constexpr std::string_view kSeedFiles[] = {kModelFileSuffix, kICohTableSuffix, kGPDCTableSuffix};

// The record sits beside the result files, named by swapping the sample file's extension for
// kModelRecordSuffix.
nlohmann::json Record(const std::string& sample_path) {
  return nlohmann::json::parse(ReadBytes(ReplaceExtension(sample_path, kModelRecordSuffix)));
}

// On the bundled example statsmodels' select_order chooses 3 by AIC, HQ and
// FPE and 2 by BIC; the files are then exactly those of that order.
TEST(OrderAuto, ChoosesByTheCriterionAndWritesTheFilesOfThatOrder) {
  ScratchFolder folder;
  const std::string example = folder.Write("five_series.txt", ReadBytes(ARFLOW_EXAMPLE_FILE));
  struct Case {
    const char* criterion;
    const char* order;
  };
  // Each criterion is paired with the order it is expected to choose; the fixed run at that order
  // is the reference.
  for (const Case c : {Case{"aic", "3"}, Case{"bic", "2"}, Case{"hq", "3"}, Case{"fpe", "3"}}) {
    SCOPED_TRACE(c.criterion);
    const std::string chosen = folder.Path(std::string("auto-") + c.criterion);
    const std::string fixed = folder.Path(std::string("fixed-") + c.criterion);
    const Outcome automatic = RunCli({"--order", "auto", "--criterion", c.criterion, "--outdir", chosen, example});
    ASSERT_EQ(automatic.status, 0) << automatic.err;
    ASSERT_EQ(RunCli({"--order", c.order, "--outdir", fixed, example}).status, 0);
    for (std::string_view suffix : kSeedFiles) {
      EXPECT_EQ(ReadBytes(ReplaceExtension(chosen + "/five_series.txt", suffix)),
                ReadBytes(ReplaceExtension(fixed + "/five_series.txt", suffix)))
          << suffix;
    }
    const nlohmann::json record = Record(chosen + "/five_series.txt");
    EXPECT_EQ(record["order"], std::stoi(c.order));
    const nlohmann::json& selection = record["order_selection"];
    EXPECT_EQ(selection["max_order"], 25);  // round(12 (2000/100)^(1/4))
    EXPECT_EQ(selection["criterion"], c.criterion);
    // The choice of every criterion is recorded, whichever one decided the order.
    EXPECT_EQ(selection["chosen"], nlohmann::json::parse(R"({"aic": 3, "bic": 2, "hq": 3, "fpe": 3})"));
    // The table has one entry for each of the max_order orders compared.
    EXPECT_EQ(selection["table"].size(), 25u);
    // A null "stopped" means the search went through every order up to max_order.
    EXPECT_TRUE(selection["stopped"].is_null());
    // A run with a fixed order records no selection at all.
    EXPECT_TRUE(Record(fixed + "/five_series.txt")["order_selection"].is_null());
  }
}

TEST(OrderAuto, EveryRunRecordsItsModelAndChecks) {
  ScratchFolder folder;
  const std::string example = folder.Write("five_series.txt", ReadBytes(ARFLOW_EXAMPLE_FILE));
  // Without --outdir the record lands beside the input, which is where Record looks for it.
  ASSERT_EQ(RunCli({"--order", "3", "--whiteness-lags", "12", example}).status, 0);
  const nlohmann::json record = Record(example);
  EXPECT_EQ(record["input"], example);
  EXPECT_EQ(record["series"], 5);
  EXPECT_EQ(record["samples"], 2000);
  EXPECT_EQ(record["arflow_version"], ARFLOW_PROJECT_VERSION);
  // 5 series x order 3 = 15 eigenvalues.
  EXPECT_EQ(record["stability"]["eigenvalues"].size(), 15u);
  EXPECT_EQ(record["stability"]["stable"], true);
  EXPECT_EQ(record["whiteness"]["lags"], 12);
  // The degrees of freedom are series squared times (lags - order): 25 x (12 - 3) = 225.
  EXPECT_EQ(record["whiteness"]["df"], 25 * 9);
  // The model that made the example explains most of series 1, an
  // oscillator, and less of the others.
  ASSERT_EQ(record["explained_variance"].size(), 5u);
  EXPECT_GT(record["explained_variance"][0].get<double>(), 0.85);
}

// Every refusal must exit with status 1, print exactly "<input>: <message>" on standard error,
// print nothing on standard output, and leave the output folder missing or empty.
TEST(OrderAuto, RefusalsNameTheLimitAndWriteNothing) {
  ScratchFolder folder;
  const std::string example = folder.Write("five_series.txt", ReadBytes(ARFLOW_EXAMPLE_FILE));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      // The FFT length of 256 holds orders up to 255.
      {{"--order", "auto", "--max-order", "300"},
       "--max-order 300 is too large: 2000 samples of 5 series allow at most 255"},
      {{"--order", "auto", "--max-order", "0"}, "--max-order must be a whole number of at least 1, not \"0\""},
      {{"--order", "3", "--whiteness-lags", "3"}, "the whiteness test needs more lags than the AR order 3, not 3"},
      // The preparation holds the file to the smallest order first.
      {{"--order", "auto", "--samples", "10"},
       "too few samples: 5 series at AR order 1 need at least 11 samples, 10 are asked for"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = c.args;
    // --outdir goes before the input path, so the input stays the last argument.
    args.insert(args.end(), {"--outdir", folder.Path("out"), example});
    const Outcome run = RunCli(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, example + ": " + c.message + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(!std::filesystem::exists(folder.Path("out")) || std::filesystem::is_empty(folder.Path("out")));
  }
}

}  // namespace
}  // namespace arflow
