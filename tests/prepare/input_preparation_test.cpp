/*
 * Tests PrepareInput, which reads the file named in RunFields::FN and applies the four field texts
 * and an InputRequest to it. The request carries a format, a time column, a channel selection and
 * whether the series count was typed. PrepareInput fills RunFields, including the one-based matrix
 * X, and a SampleSource that describes what was read. Its messages and sample counts go out
 * through PreparationHooks, which Prepare() collects. A refusal gives one message and leaves X
 * empty.
 */
#include "prepare/input_preparation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scratch_folder.h"

namespace arflow {
namespace {

using testing_files::ScratchFolder;

// Eight samples at 100 Hz: enough for 3 series at order 1 (7).
constexpr const char* kTable =
    "t,Fz,Cz,Pz\n0,1,2,3\n0.01,4,5,6\n0.02,7,8,9\n0.03,10,11,12\n0.04,13,14,15\n0.05,16,17,18\n"
    "0.06,19,20,21\n0.07,22,23,24\n";

// Collects one call's result, the texts its hooks were given, and the fields and source it filled.
struct Prepared {
  bool passed = false;
  std::vector<std::string> messages;
  std::vector<std::string> counts;
  RunFields fields;
  SampleSource source;
};

// The hooks capture prepared by reference and are called only while PrepareInput runs, before
// prepared is returned.
Prepared Prepare(const std::string& path, FieldTexts texts, const InputRequest& request) {
  Prepared prepared;
  prepared.fields.FN = path;
  PreparationHooks hooks;
  hooks.ShowMessage = [&](const std::string& message) { prepared.messages.push_back(message); };
  hooks.ShowSampleCount = [&](const std::string& count) { prepared.counts.push_back(count); };
  prepared.passed = PrepareInput(texts, request, prepared.fields, hooks, prepared.source);
  return prepared;
}

TEST(InputPreparation, RunsTheChannelsChosenOverTheWindow) {
  ScratchFolder folder;
  const std::string path = folder.Write("rec.csv", kTable);
  // The texts are 5 series, order 1, 0 samples (to be counted) and 8 frequencies. The series count
  // is not marked as given, so the two channels chosen set P to 2. The start of 0.01 s at the 100
  // Hz read from column t is sample 1, and "5s" is 5 samples.
  const Prepared prepared =
      Prepare(path, {"5", "1", "0", "8"}, {"", "t", {"Pz,Fz", "0.01", "5s"}, /*series_given=*/false});
  // On a refusal, the message shown explains the failure.
  ASSERT_TRUE(prepared.passed) << prepared.messages.front();
  EXPECT_EQ(prepared.fields.P, 2);
  EXPECT_EQ(prepared.fields.NT, 5);
  EXPECT_EQ(prepared.fields.NFreq, 16);
  // The samples field was 0, so the count taken from the window is shown, as the text "5".
  EXPECT_EQ(prepared.counts, std::vector<std::string>{"5"});
  ASSERT_EQ(prepared.fields.X.NR, 5);
  // X is one-based, with columns in the chosen order: row 1 is the line at t = 0.01, where Pz is 6
  // and Fz is 4.
  EXPECT_EQ(prepared.fields.X[1][1], 6);
  EXPECT_EQ(prepared.fields.X[1][2], 4);
  EXPECT_EQ(prepared.fields.X[2][1], 9);
  EXPECT_EQ(prepared.fields.X[2][2], 7);
  EXPECT_EQ(prepared.source.format, "csv");
  EXPECT_EQ(prepared.source.channels, (std::vector<std::string>{"Pz", "Fz"}));
  ASSERT_TRUE(prepared.source.sampling_rate_hz);
  EXPECT_NEAR(*prepared.source.sampling_rate_hz, 100, 1e-9);
  // first_sample is zero-based: the window starts at the second data line.
  EXPECT_EQ(prepared.source.first_sample, 1);
  EXPECT_EQ(prepared.source.samples, 5);
}

TEST(InputPreparation, ASampleCountTakesTheWindowsFirstSamples) {
  ScratchFolder folder;
  // With the series marked as given and 7 samples typed, X holds the window's first 7 rows. Row 3,
  // column 3 is Pz at t = 0.02, which is 9. A typed count shows no count.
  const Prepared prepared = Prepare(folder.Write("rec.csv", kTable), {"3", "1", "7", "8"}, {"", "t", {}, true});
  ASSERT_TRUE(prepared.passed);
  EXPECT_EQ(prepared.fields.NT, 7);
  EXPECT_EQ(prepared.fields.X[3][3], 9);
  EXPECT_TRUE(prepared.counts.empty());
}

TEST(InputPreparation, RefusesWithOneMessage) {
  ScratchFolder folder;
  const std::string csv = folder.Write("rec.csv", kTable);
  const std::string text = folder.Write("plain.txt", "1 2\n3 4\n5 6\n");
  struct Case {
    const char* name;
    std::string path;
    FieldTexts texts;
    InputRequest request;
    std::string message;
  };
  // Each case breaks one rule. The seed's order rule is checked before the file, and 9 samples
  // exceed the 8-row window. A time column is refused for an EDF, and a channel choice is refused
  // for plain text.
  const Case cases[] = {
      {"series that differs", csv, {"5", "1", "0", "8"}, {"", "t", {}, true},
       "the number of time series (5) differs from the 3 channels chosen from the recording"},
      {"one channel", csv, {"5", "1", "0", "8"}, {"", "t", {"Cz", "", ""}, false},
       "choose at least 2 channels: the analysis needs 2 time series or more"},
      {"more samples than the window", csv, {"3", "1", "9", "8"}, {"", "t", {}, true},
       "error in number of time samples: the window holds 8"},
      {"a bad cell", folder.Write("bad.csv", "a,b\n1,2\n3,?\n"), {"2", "1", "0", "8"}, {"", "", {}, true},
       "error in file: line 3: column \"b\": \"?\" is not a finite number"},
      {"a missing recording", folder.Path("missing.edf"), {"2", "1", "0", "8"}, {"", "", {}, true},
       "error in file: can't find"},
      {"the seed's field rules first", csv, {"3", "0", "0", "8"}, {"", "t", {}, true}, "error in AR order <1"},
      {"an unknown format", csv, {"3", "1", "0", "8"}, {"xls", "", {}, true},
       "unknown --format \"xls\": it is text, csv, tsv, edf, bdf, gdf, brainvision, eeglab or biosig"},
      {"a choice from plain text", text, {"2", "1", "0", "8"}, {"", "", {"1,2", "", ""}, true},
       "--channels, --start, --duration and --time-column choose from recordings (CSV, TSV, EDF, BDF, GDF, "
       "BrainVision, EEGLAB); this file is read as plain text"},
      {"a time column of a biosignal", folder.Write("x.edf", "0"), {"2", "1", "0", "8"}, {"", "t", {}, true},
       "error in file: --time-column is for delimited text only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Prepared prepared = Prepare(c.path, c.texts, c.request);
    EXPECT_FALSE(prepared.passed);
    EXPECT_EQ(prepared.messages, std::vector<std::string>{c.message});
    // A refusal leaves X with no rows.
    EXPECT_EQ(prepared.fields.X.NR, 0);
  }
}

TEST(InputPreparation, PlainTextRunsAsBefore) {
  ScratchFolder folder;
  // An empty InputRequest reads the file as blank-separated plain text. Two series over five lines
  // give NT 5, with no channel names or rate.
  const Prepared prepared = Prepare(folder.Write("plain.txt", "1 2\n3 4\n5 6\n7 9\n2 1\n"), {"2", "1", "0", "8"}, {});
  ASSERT_TRUE(prepared.passed);
  EXPECT_EQ(prepared.fields.NT, 5);
  EXPECT_EQ(prepared.source.format, "text");
  EXPECT_TRUE(prepared.source.channels.empty());
  EXPECT_FALSE(prepared.source.sampling_rate_hz);
  EXPECT_EQ(prepared.source.samples, 5);
}

}  // namespace
}  // namespace arflow
