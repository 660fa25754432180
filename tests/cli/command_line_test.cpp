#include "cli/command_line.h"

#include <gtest/gtest.h>

#include "cli/file_analysis.h"

namespace arflow {
namespace {

TEST(ParseCommandLine, DefaultsAreTheWindowsFieldsButTheSeries) {
  const auto parsed = ParseCommandLine({"data.txt"});
  const auto& options = std::get<CliOptions>(parsed);
  EXPECT_EQ(options.series, "") << "counted on the first data line of each file";
  EXPECT_EQ(options.order, "3");
  EXPECT_EQ(options.samples, "0");
  EXPECT_EQ(options.freqs, "128");
  EXPECT_EQ(options.outdir, "");
  EXPECT_EQ(options.files, std::vector<std::string>{"data.txt"});
}

TEST(ParseCommandLine, ValuesAreKeptAsTextForTheFieldRule) {
  const auto parsed = ParseCommandLine(
      {"--series", "$10", "--order=2", "a.txt", "--samples", "5 ", "--freqs=x", "--outdir", "out", "--", "--b.txt"});
  const auto& options = std::get<CliOptions>(parsed);
  EXPECT_EQ(options.series, "$10");
  EXPECT_EQ(options.order, "2");
  EXPECT_EQ(options.samples, "5 ");
  EXPECT_EQ(options.freqs, "x");
  EXPECT_EQ(options.outdir, "out");
  EXPECT_EQ(options.files, (std::vector<std::string>{"a.txt", "--b.txt"}));
}

TEST(ParseCommandLine, CsvAndPlotAreFlags) {
  const auto plainParsed = ParseCommandLine({"a.txt"});
  const auto& plain = std::get<CliOptions>(plainParsed);
  EXPECT_FALSE(plain.csv);
  EXPECT_FALSE(plain.plot);
  const auto bothParsed = ParseCommandLine({"--csv", "a.txt", "--plot", "b.txt"});
  const auto& both = std::get<CliOptions>(bothParsed);
  EXPECT_TRUE(both.csv);
  EXPECT_TRUE(both.plot);
  EXPECT_EQ(both.files, (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(ParseCommandLine, UsageErrorsHelpAndVersion) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: not a usage error
  };
  const Case errors[] = {
      {{}, "no sample file given"},
      {{"--series", "5"}, "no sample file given"},
      {{"--order"}, "option --order needs a value"},
      {{"--colour", "a.txt"}, "unknown option --colour"},
      {{"-x", "a.txt"}, "unknown option -x"},
  };
  for (const Case& c : errors) {
    const auto parsed = ParseCommandLine(c.args);
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << c.error;
    EXPECT_EQ(std::get<UsageError>(parsed).message, c.error);
  }
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(ParseCommandLine({"a.txt", "--help"})));
  EXPECT_TRUE(std::holds_alternative<ShowVersion>(ParseCommandLine({"--version"})));
}

TEST(ResultBase, PutsTheSampleNameIntoTheOutputFolder) {
  EXPECT_EQ(ResultBase("", "dir/subj1.txt"), "dir/subj1.txt");
  EXPECT_EQ(ResultBase("out", "dir/subj1.txt"), "out/subj1.txt");
  EXPECT_EQ(ResultBase("out/", "subj1.txt"), "out/subj1.txt");
  EXPECT_EQ(ResultBase("out", "C:\\data\\subj1.txt"), "out/subj1.txt");
  EXPECT_EQ(ResultBase("/r", "c:subj1"), "/r/subj1");
}

}  // namespace
}  // namespace arflow
