/*
 * Checks ParseCommandLine, which returns a variant holding CliOptions, UsageError, ShowHelp or
 * ShowVersion. Option values mostly stay as the text given, for a later field rule to judge, while
 * --threads becomes a number and --measures a list of further measures. Usage errors carry the
 * exact message the program prints. ResultBase is checked for how it puts a sample's file name
 * into an output folder.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include "cli/file_analysis.h"

namespace arflow {
namespace {

TEST(ParseCommandLine, DefaultsAreTheWindowsFieldsButTheSeries) {
  const auto parsed = ParseCommandLine({"data.txt"});
  // std::get throws when the parse gave anything but CliOptions, so a wrong alternative still
  // fails the test.
  const auto& options = std::get<CliOptions>(parsed);
  EXPECT_EQ(options.series, "") << "counted on the first data line of each file";
  EXPECT_EQ(options.order, "3");
  EXPECT_EQ(options.samples, "0");
  EXPECT_EQ(options.freqs, "128");
  EXPECT_EQ(options.outdir, "");
  EXPECT_EQ(options.files, std::vector<std::string>{"data.txt"});
}

TEST(ParseCommandLine, ValuesAreKeptAsTextForTheFieldRule) {
  // Both "--opt value" and "--opt=value" are accepted. Odd text such as "$10", a trailing blank or
  // "x" is stored as given, files may sit between options, and "--" ends the options so "--b.txt"
  // is a file.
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

TEST(ParseCommandLine, OrderChoiceOptions) {
  const auto parsed = ParseCommandLine({"--order", "auto", "--max-order=12", "--criterion", "bic", "a.txt"});
  const auto& options = std::get<CliOptions>(parsed);
  EXPECT_EQ(options.order, "auto");
  EXPECT_EQ(options.max_order, "12");
  EXPECT_EQ(options.criterion, "bic");
  const auto defaults = std::get<CliOptions>(ParseCommandLine({"a.txt"}));
  // Defaults that apply when no order-choice option is given.
  EXPECT_EQ(defaults.max_order, "");
  EXPECT_EQ(defaults.criterion, "aic");
  EXPECT_EQ(defaults.whiteness_lags, "");
  EXPECT_EQ(defaults.eigenvalues, "largest");
  EXPECT_EQ(std::get<CliOptions>(ParseCommandLine({"--eigenvalues", "all", "a.txt"})).eigenvalues, "all");
}

TEST(ParseCommandLine, CsvAndPlotAreFlags) {
  const auto plainParsed = ParseCommandLine({"a.txt"});
  const auto& plain = std::get<CliOptions>(plainParsed);
  EXPECT_FALSE(plain.csv);
  EXPECT_FALSE(plain.plot);
  // The flags take no value: the word after --csv is a file, not the flag's argument.
  const auto bothParsed = ParseCommandLine({"--csv", "a.txt", "--plot", "b.txt"});
  const auto& both = std::get<CliOptions>(bothParsed);
  EXPECT_TRUE(both.csv);
  EXPECT_TRUE(both.plot);
  EXPECT_EQ(both.files, (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(ParseCommandLine, MeasuresAreTheFurtherOnesOnceEachInTheOrderOfTheirFiles) {
  using M = ModelMeasure;
  EXPECT_TRUE(std::get<CliOptions>(ParseCommandLine({"a.txt"})).measures.empty());
  // icoh and gpdc are left out of the list, since the usual files always hold them.
  EXPECT_TRUE(std::get<CliOptions>(ParseCommandLine({"--measures", "icoh,gpdc", "a.txt"})).measures.empty());
  // Duplicates are dropped, and the order is the fixed file order, not the order given: "gc,pdc"
  // gives pdc first.
  EXPECT_EQ(std::get<CliOptions>(ParseCommandLine({"--measures", "gc,pdc,icoh,pdc", "a.txt"})).measures,
            (std::vector<M>{M::kPdc, M::kConditionalGranger}));
  // "all" gives as many measures as ModelMeasureNames names.
  EXPECT_EQ(std::get<CliOptions>(ParseCommandLine({"--measures=all", "a.txt"})).measures.size(),
            ModelMeasureNames().size());
}

TEST(ParseCommandLine, ThreadsFollowTheFieldRuleAndDefaultToEveryCore) {
  // 0 is the default when --threads is absent; a given value goes through the same text rule as
  // the other fields, which reads "$10" as 16.
  EXPECT_EQ(std::get<CliOptions>(ParseCommandLine({"a.txt"})).threads, 0);
  EXPECT_EQ(std::get<CliOptions>(ParseCommandLine({"--threads", "3", "a.txt"})).threads, 3);
  EXPECT_EQ(std::get<CliOptions>(ParseCommandLine({"--threads=$10", "a.txt"})).threads, 16);
}

TEST(ParseCommandLine, UsageErrorsHelpAndVersion) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: not a usage error
  };
  // An empty message would mean the case is not a usage error; each case here must give a
  // UsageError with exactly this text.
  const Case errors[] = {
      {{}, "no sample file given"},
      {{"--series", "5"}, "no sample file given"},
      {{"--order"}, "--order: 1 required TEXT missing"},
      {{"--colour", "a.txt"}, "The following argument was not expected: --colour"},
      {{"-x", "a.txt"}, "The following argument was not expected: -x"},
      {{"--criterion", "aicc", "a.txt"}, "--criterion: aicc not in {aic,bic,hq,fpe}"},
      {{"--eigenvalues", "some", "a.txt"}, "--eigenvalues: some not in {largest,all}"},
      {{"--threads", "0", "a.txt"}, "--threads must be a whole number of at least 1, not \"0\""},
      {{"--threads=-2", "a.txt"}, "--threads must be a whole number of at least 1, not \"-2\""},
      {{"--threads", "two", "a.txt"}, "--threads must be a whole number of at least 1, not \"two\""},
      {{"--measures", "pdc,psi", "a.txt"},
       "--measures: no measure is named \"psi\"; the names are icoh, gpdc, pdc, dtf, gdtf, ffdtf, ddtf, coh, pcoh, "
       "sgc, gc, or all"},
      {{"--measures", "pdc,,dtf", "a.txt"},
       "--measures: no measure is named \"\"; the names are icoh, gpdc, pdc, dtf, gdtf, ffdtf, ddtf, coh, pcoh, "
       "sgc, gc, or all"},
      {{"--trials", "--epochs", "S", "a.edf"},
       "--trials takes each FILE as one trial, --epochs cuts the trials of each FILE: give one of them"},
      {{"--name", "n", "a.txt"}, "--name names the results of --trials"},
      {{"--tmax", "1", "a.edf"}, "--tmin and --tmax place the trials of --epochs"},
      {{"--trials", "a.txt", "-"}, "trials are read from files: standard input (-) can't be one"},
      {{"--demean", "mean", "a.txt"}, "--demean: mean not in {trial,ensemble,none}"},
  };
  for (const Case& c : errors) {
    const auto parsed = ParseCommandLine(c.args);
    // Asserted before std::get so that a wrong alternative stops the case instead of throwing.
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << c.error;
    EXPECT_EQ(std::get<UsageError>(parsed).message, c.error);
  }
  // --help wins even after a file, and --version needs no file.
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(ParseCommandLine({"a.txt", "--help"})));
  EXPECT_TRUE(std::holds_alternative<ShowVersion>(ParseCommandLine({"--version"})));
}

TEST(ResultBase, PutsTheSampleNameIntoTheOutputFolder) {
  // Without an output folder the sample path is kept whole.
  EXPECT_EQ(ResultBase("", "dir/subj1.txt"), "dir/subj1.txt");
  EXPECT_EQ(ResultBase("out", "dir/subj1.txt"), "out/subj1.txt");
  EXPECT_EQ(ResultBase("out/", "subj1.txt"), "out/subj1.txt");
  // Only the file name goes into the folder: a trailing '/' isn't doubled, and '\\' separators and
  // a "c:" drive prefix are cut off as well.
  EXPECT_EQ(ResultBase("out", "C:\\data\\subj1.txt"), "out/subj1.txt");
  EXPECT_EQ(ResultBase("/r", "c:subj1"), "/r/subj1");
}

}  // namespace
}  // namespace arflow
