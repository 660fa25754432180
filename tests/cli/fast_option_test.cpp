// arflow-cli --fast: the fast fit for the model, the order table and the
// surrogates, said in the record with its error estimate.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "analysis/exact/result_names.h"
#include "analysis/results/model_file_reader.h"
#include "analysis/results/model_record.h"
#include "tests/cli/cli_process.h"
#include "tests/model_functions.h"
#include "tests/scratch_folder.h"

namespace arflow {
namespace {

using testing_cli::Outcome;
using testing_cli::RunCli;
using testing_files::ReadBytes;
using testing_files::ScratchFolder;

nlohmann::json Record(const std::string& sample_path) {
  return nlohmann::json::parse(ReadBytes(ReplaceExtension(sample_path, kModelRecordSuffix)));
}

// The model files of the exact and the fast run agree in every printed
// digit but the last, and the records name the fit; --order auto chooses the
// same order and --significance surrogate runs on the fast fit too.
TEST(FastOption, WritesTheModelOfTheExactFitAndSaysWhichFitMadeIt) {
  ScratchFolder folder;
  const std::string example = folder.Write("five_series.txt", ReadBytes(ARFLOW_EXAMPLE_FILE));
  const Outcome exact = RunCli({"--order", "auto", "--outdir", folder.Path("exact"), example});
  const Outcome fast = RunCli({"--order", "auto", "--fast", "--surrogates", "20", "--outdir", folder.Path("fast"),
                               example});
  ASSERT_EQ(exact.status, 0) << exact.err;
  ASSERT_EQ(fast.status, 0) << fast.err;
  EXPECT_EQ(fast.err, "");
  const std::string exact_base = folder.Path("exact/five_series.txt");
  const std::string fast_base = folder.Path("fast/five_series.txt");
  const nlohmann::json exact_record = Record(exact_base);
  const nlohmann::json fast_record = Record(fast_base);
  EXPECT_EQ(exact_record["fit"], nlohmann::json::parse(R"({"method": "exact", "error_estimate": null})"));
  EXPECT_EQ(fast_record["fit"]["method"], "fast");
  EXPECT_LT(fast_record["fit"]["error_estimate"].get<double>(), 1e-10);
  EXPECT_EQ(fast_record["order"], exact_record["order"]);
  EXPECT_EQ(fast_record["significance"]["method"], "surrogate");
  const VarModel a = ReadModelFile(ReplaceExtension(exact_base, kModelFileSuffix));
  const VarModel b = ReadModelFile(ReplaceExtension(fast_base, kModelFileSuffix));
  ASSERT_EQ(a.series, b.series);
  ASSERT_EQ(a.order, b.order);
  // Eight significant digits: at most one unit of the last apart.
  for (int32_t k = 1; k <= a.order + 1; ++k)
    for (int32_t i = 1; i <= a.series; ++i)
      for (int32_t j = 1; j <= a.series; ++j) {
        const double expected = (*testing_model::FunctionsOf(a))[k][i][j];
        EXPECT_NEAR((*testing_model::FunctionsOf(b))[k][i][j], expected, 1.01e-7 * std::fabs(expected)) << k << " " << i << " " << j;
      }
  EXPECT_EQ(ReadModelRecord(ReplaceExtension(fast_base, kModelRecordSuffix)).fit, "fast");
}

// An estimate beyond the 1e-9 that the fast fit promises, but below the 1e-6
// where its digits are at risk, is recorded and said nowhere else.
TEST(FastOption, RecordsItsErrorEstimateAndWarnsOnlyWhereDigitsAreAtRisk) {
  ScratchFolder folder;
  // Series 2 is series 1 plus a trace of its own.
  std::mt19937_64 random(3);
  std::normal_distribution<double> normal;
  std::ostringstream text;
  text.precision(17);
  double previous = 0;
  for (int t = 0; t < 3000; ++t) {
    previous = 0.5 * previous + normal(random);
    text << previous << ' ' << previous + 1e-3 * normal(random) << ' ' << normal(random) << '\n';
  }
  const std::string path = folder.Write("collinear.txt", text.str());
  const Outcome fast = RunCli({"--order", "2", "--fast", path});
  ASSERT_EQ(fast.status, 0) << fast.err;
  EXPECT_EQ(fast.err, "");
  const nlohmann::json record = Record(path);
  EXPECT_EQ(record["fit"]["method"], "fast");
  EXPECT_GT(record["fit"]["error_estimate"].get<double>(), 1e-10);
  EXPECT_LT(record["fit"]["error_estimate"].get<double>(), 1e-6);
  EXPECT_EQ(record["warnings"], nlohmann::json::array());
}

}  // namespace
}  // namespace arflow
