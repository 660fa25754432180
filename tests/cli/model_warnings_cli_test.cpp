// arflow-cli's warnings: each kind raised by a file made for it, said on
// standard error and in the record, and refused with --strict; none on the
// bundled example nor on a well-fitted simulation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/exact/result_names.h"
#include "analysis/results/model_record.h"
#include "tests/cli/cli_process.h"
#include "tests/scratch_folder.h"
#include "tests/var_simulation.h"

namespace arflow {
namespace {

using testing_cli::Outcome;
using testing_cli::RunCli;
using testing_files::ReadBytes;
using testing_files::ScratchFolder;

using Rows = std::vector<std::vector<double>>;

// Writes one row per line, with values separated by the delimiter and no delimiter before the
// first; precision 17 lets every double be read back exactly. Example: {{1, 2.5}} with ',' gives
// "1,2.5\n".
std::string TextOf(const Rows& rows, char delimiter) {
  std::ostringstream text;
  text.precision(17);
  for (const auto& row : rows) {
    for (std::size_t j = 0; j < row.size(); ++j) text << (j ? std::string(1, delimiter) : "") << row[j];
    text << '\n';
  }
  return text.str();
}

// Matrix rows and columns are indexed from 1 and Rows from 0, hence the t - 1 and i - 1; NR is the
// number of samples and NC the number of series.
Rows RowsOf(const Matrix& samples) {
  Rows rows(samples.NR, std::vector<double>(samples.NC));
  for (int32_t t = 1; t <= samples.NR; ++t)
    for (int32_t i = 1; i <= samples.NC; ++i) rows[t - 1][i - 1] = samples[t][i];
  return rows;
}

// Independent standard normal series.
Rows Noise(int samples, int series, unsigned seed) {
  // A fixed seed makes each case's file the same on every run.
  std::mt19937_64 random(seed);
  std::normal_distribution<double> normal;
  Rows rows(samples, std::vector<double>(series));
  for (auto& row : rows)
    for (double& value : row) value = normal(random);
  return rows;
}

Rows FiveSeries(int samples, unsigned seed) {
  return RowsOf(testing_var::Simulate(testing_var::FiveSeriesModel(), samples, seed));
}

// at() throws on a missing key, so a record without "warnings", or a warning without "code", fails
// the test instead of yielding an empty list.
std::vector<std::string> CodesOf(const nlohmann::json& record) {
  std::vector<std::string> codes;
  for (const auto& warning : record.at("warnings")) codes.push_back(warning.at("code").get<std::string>());
  return codes;
}

// One file built to raise one warning: code is what the record must list, options precede
// --outdir, and said must appear after "<path>: warning: " on standard error.
struct WarningCase {
  const char* name;
  const char* code;
  const char* file;  // its extension chooses the reader
  // The text is made only when its case runs, inside the case's own scratch folder.
  std::function<std::string()> text;
  std::vector<std::string> options;
  const char* said;  // a part of the sentence on standard error
};

std::vector<WarningCase> WarningCases() {
  return {
      {"largest order compared", "order_at_largest", "ar3.txt", [] { return TextOf(FiveSeries(2000, 1), ' '); },
       {"--order", "auto", "--max-order", "2"}, "the order AIC chooses, 2, is the largest compared"},
      // A sine is predicted exactly by its two previous values.
      {"search stopped by a generated sine", "order_search_stopped", "sine.txt",
       [] {
         Rows rows = Noise(1000, 2, 2);
         // Series 2 is replaced by a noiseless sine stepping 0.3 per sample.
         for (std::size_t t = 0; t < rows.size(); ++t) rows[t][1] = std::sin(0.3 * static_cast<double>(t));
         return TextOf(rows, ' ');
       },
       {"--order", "auto"}, "the order search stopped after order"},
      {"explosive series", "unstable", "growing.txt",
       [] {
         Rows rows = Noise(400, 2, 3);
         // rows[t - 1][0] has already been updated by the time row t is reached, so series 1 grows
         // by a factor of 1.02 each step, plus noise.
         for (std::size_t t = 1; t < rows.size(); ++t) rows[t][0] += 1.02 * rows[t - 1][0];
         return TextOf(rows, ' ');
       },
       {"--order", "1"}, "the model is not stable: the largest modulus of its eigenvalues is 1.0"},
      {"order too low for the process", "residuals_not_white", "low.txt",
       [] { return TextOf(FiveSeries(2000, 4), ' '); }, {"--order", "1"}, "the residuals are not white"},
      {"100 samples of 5 series at order 3", "few_observations", "short.txt",
       [] { return TextOf(Noise(100, 5, 5), ' '); }, {"--order", "3"},
       "only 6.67 samples per coefficient (100 samples / (5 series x order 3))"},
      {"a stimulus channel", "event_channel", "named.csv",
       [] {
         Rows rows = Noise(1000, 3, 6);
         // Series 3 is 5 on the first three samples of every 97 and 0 elsewhere; the CSV header
         // supplies the name quoted in the warning.
         for (std::size_t t = 0; t < rows.size(); ++t) rows[t][2] = t % 97 < 3 ? 5 : 0;
         return "Fz,Cz,STI 014\n" + TextOf(rows, ',');
       },
       {"--order", "2"}, "series 3 (STI 014) holds triggers, stimuli or annotations"},
      // Series 2 is series 1 plus a trace of its own.
      {"nearly collinear series, fast fit", "fast_fit_digits", "collinear.txt",
       [] {
         Rows rows = Noise(3000, 3, 7);
         // The same recursion gives series 1 an autoregression of 0.5.
         for (std::size_t t = 1; t < rows.size(); ++t) rows[t][0] += 0.5 * rows[t - 1][0];
         // Series 2 becomes series 1 plus 1e-5 times its own noise, which makes the two nearly
         // collinear.
         for (auto& row : rows) row[1] = row[0] + 1e-5 * row[1];
         return TextOf(rows, ' ');
       },
       {"--order", "2", "--fast"}, "the fast fit may have lost digits"},
  };
}

TEST(ModelWarningsCli, EachKindIsSaidOnStandardErrorAndRecordedAndRefusedWhenStrict) {
  for (const WarningCase& c : WarningCases()) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const std::string path = folder.Write(c.file, c.text());
    std::vector<std::string> args = c.options;
    // The path goes last, after --outdir, which the strict run below depends on.
    args.insert(args.end(), {"--outdir", folder.Path("out"), path});
    const Outcome outcome = RunCli(args);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find(path + ": warning: " + c.said), std::string::npos) << outcome.err;
    const nlohmann::json record =
        nlohmann::json::parse(ReadBytes(ReplaceExtension(folder.Path("out/") + c.file, kModelRecordSuffix)));
    const std::vector<std::string> codes = CodesOf(record);
    EXPECT_NE(std::find(codes.begin(), codes.end(), c.code), codes.end()) << record.at("warnings").dump();
    // Each sentence on standard error is a message of the record.
    for (const auto& warning : record.at("warnings")) {
      EXPECT_NE(outcome.err.find(path + ": warning: " + warning.at("message").get<std::string>() + "\n"),
                std::string::npos);
    }

    // Putting --strict first keeps the path last, so args[size - 2] is still the value of
    // --outdir, now pointed at a fresh folder.
    args.insert(args.begin(), "--strict");
    args[args.size() - 2] = folder.Path("strict");
    const Outcome strict = RunCli(args);
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.out, "");
    EXPECT_NE(strict.err.find(path + ": warning: " + c.said), std::string::npos) << strict.err;
    EXPECT_NE(strict.err.find(path + ": --strict refuses a model with warnings: nothing is written\n"),
              std::string::npos)
        << strict.err;
    // A strict refusal leaves its output folder either missing or empty.
    EXPECT_TRUE(!std::filesystem::exists(folder.Path("strict")) || std::filesystem::is_empty(folder.Path("strict")));
  }
}

TEST(ModelWarningsCli, NoneOnTheExampleNorOnAWellFittedSimulation) {
  ScratchFolder folder;
  const std::string example = folder.Write("five_series.txt", ReadBytes(ARFLOW_EXAMPLE_FILE));
  const std::string simulation = folder.Write("simulation.txt", TextOf(FiveSeries(5000, 8), ' '));
  // The runs cover a fixed order, the automatic order, the fast fit and --strict, which must pass
  // because there are no warnings.
  const std::vector<std::vector<std::string>> runs = {
      {"--order", "3", example}, {"--order", "auto", example}, {"--order", "auto", "--fast", simulation},
      {"--order", "auto", "--strict", simulation}};
  for (const auto& run : runs) {
    std::vector<std::string> args = run;
    // args[1] is the order value and args.back() the input path.
    SCOPED_TRACE(args[1] + " " + args.back());
    // Inserted before the last element, so the path stays last.
    args.insert(args.end() - 1, {"--outdir", folder.Path("out")});
    const Outcome outcome = RunCli(args);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    // The record is written in the out folder under the input's file name.
    const std::string name = std::filesystem::path(args.back()).filename().string();
    const nlohmann::json record =
        nlohmann::json::parse(ReadBytes(ReplaceExtension(folder.Path("out/") + name, kModelRecordSuffix)));
    EXPECT_EQ(record.at("warnings"), nlohmann::json::array());
  }
}

}  // namespace
}  // namespace arflow
