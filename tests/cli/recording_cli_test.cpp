// arflow-cli on recordings: one analysis from three spellings of the same
// numbers, the trigger channel left out, units and events, a reader that
// crashes, and the refusals of bad recordings, each naming the file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/results/model_file_reader.h"
#include "tests/cli/cli_process.h"
#include "tests/model_functions.h"
#include "tests/recording_files.h"
#include "tests/recording_samples.h"
#include "tests/scratch_folder.h"

namespace arflow {
namespace {

using testing_cli::RunCli;
using testing_files::ReadBytes;
using testing_files::ScratchFolder;
using namespace testing_recordings;

// Channel names for the five-column samples, used as header rows of the CSV and TSV inputs and
// checked against the record by name.
const std::vector<std::string> kNames = {"Fz", "Cz", "Pz", "C3", "C4"};
// Suffixes of the three result files that each run writes beside its input name, for example
// plain-iCoh.txt for the input plain.txt.
const char* const kResults[] = {"-Noisevar-ARcoeff.txt", "-iCoh.txt", "-gPDC.txt"};

// Joins the names with the delimiter and ends the row with a newline: {"Fz", "Cz"} with ',' gives
// "Fz,Cz\n". It adds the delimiter only once text is non-empty, so no delimiter comes before the
// first name.
std::string Joined(const std::vector<std::string>& names, char delimiter) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : std::string(1, delimiter)) + name;
  return text + "\n";
}

// save2gdf writes each channel's physical range into 8 characters and maps
// it onto 16 bits: a value moves by one step of that map at most, and by the
// rounding of the range's ends, a few millionths of it.
double EdfTolerance(const std::vector<std::vector<double>>& rows) {
  // Tolerance for a value that has been through EDF's 16-bit map. Uses the widest range of any
  // column, so one bound covers every channel. For a range of 10, the bound is 10/65535 + 2e-4,
  // about 3.5e-4.
  double range = 0;
  // rows.front() needs at least one row, and every row must have as many columns as the first.
  for (std::size_t j = 0; j < rows.front().size(); ++j) {
    double lowest = rows[0][j], highest = rows[0][j];
    for (const auto& row : rows) {
      lowest = std::min(lowest, row[j]);
      highest = std::max(highest, row[j]);
    }
    range = std::max(range, highest - lowest);
  }
  // One step of the 65535-step map over the range, plus the rounding of its ends.
  return range / 65535 + 2e-5 * range;
}

// The pictures are labelled by the run's own record: a first run into an
// empty folder draws what a second run over it draws, the record's names and
// its rate, and not the numbers and cycles per sample of plain text.
TEST(RecordingCli, AFirstPlotIntoAnEmptyFolderIsLabelledByItsOwnRecord) {
  ScratchFolder folder;
  // The same rows feed both inputs below, so the two pictures can differ only by how each input is
  // labelled.
  const auto rows = DyadicSamples(600, 5);
  std::vector<std::vector<double>> timed = rows;
  // Puts the sample's time t/512 in front of each row, a first column named "time" that
  // --time-column takes as the clock rather than as a series.
  for (std::size_t t = 0; t < timed.size(); ++t) timed[t].insert(timed[t].begin(), static_cast<double>(t) / 512);
  folder.Write("named.csv", "time," + Joined(kNames, ',') + SamplesText(timed, ','));
  // No header row and no time column, so this run has only plain text to label its picture by.
  folder.Write("named.txt", SamplesText(rows, ' '));
  const auto plot = [&](const char* file) {
    const auto run = RunCli({"--order", "2", "--freqs", "16", "--time-column", "time", "--plot", "--outdir",
                             folder.Path("out"), folder.Path(file)});
    EXPECT_EQ(run.status, 0) << run.err;
    // Reads the iCoh picture back as bytes; an empty string means no picture was written.
    return ReadBytes(folder.Path("out/named-iCoh.png"));
  };
  const std::string first = plot("named.csv");
  ASSERT_FALSE(first.empty());
  // The second run writes into the folder the first one filled, so equal bytes show that the first
  // picture did not depend on earlier contents of the folder.
  EXPECT_EQ(first, plot("named.csv"));
  const auto unnamed = RunCli({"--order", "2", "--freqs", "16", "--plot", "--outdir", folder.Path("plain"),
                               folder.Path("named.txt")});
  ASSERT_EQ(unnamed.status, 0) << unnamed.err;
  // The plain-text run draws different labels, which shows that the named run's picture carries
  // its names and rate.
  EXPECT_NE(first, ReadBytes(folder.Path("plain/named-iCoh.png")));
}

TEST(RecordingCli, ThreeSpellingsOfTheSameNumbersGiveTheSameModel) {
  ScratchFolder folder;
  const auto rows = DyadicSamples(2000, 11);
  folder.Write("plain.txt", SamplesText(rows, ' '));
  folder.Write("named.csv", Joined(kNames, ',') + SamplesText(rows, ','));
  // An outdir of the folder itself puts each result file beside its input, under the prefixes
  // "plain" and "named".
  const std::vector<std::string> options = {"--order", "3", "--freqs", "64", "--outdir", folder.Path("")};
  for (const char* file : {"plain.txt", "named.csv"}) {
    std::vector<std::string> args = options;
    args.push_back(folder.Path(file));
    const auto outcome = RunCli(args);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
  }
  for (const char* suffix : kResults) {
    SCOPED_TRACE(suffix);
    // Requires byte-for-byte equality: the header row of the CSV must change no number of the
    // model.
    EXPECT_EQ(ReadBytes(folder.Path(std::string("plain") + suffix)), ReadBytes(folder.Path(std::string("named") + suffix)));
  }

  // An empty ARFLOW_SAVE2GDF skips only this EDF part; the plain and CSV checks above have already
  // run.
  if (std::string(ARFLOW_SAVE2GDF).empty()) GTEST_SKIP() << "BioSig's save2gdf is missing (biosig-tools)";
  WriteBrainVision(folder, "source", kNames, 256, AsFloats(rows));
  // The paths are single-quoted for the shell, and the converter's output is thrown away; only its
  // exit status is checked.
  const std::string command = std::string(ARFLOW_SAVE2GDF) + " -f=EDF '" + folder.Path("source.vhdr") + "' '" +
                              folder.Path("recorded.edf") + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::string> args = options;
  args.push_back(folder.Path("recorded.edf"));
  const auto outcome = RunCli(args);
  ASSERT_EQ(outcome.status, 0) << outcome.err;

  // The quantisation moves each sample by at most q: the covariances by about
  // 2 q σ, the coefficients, ratios of them, by a few q/σ.
  const double q = EdfTolerance(rows);
  const VarModel plain = ReadModelFile(folder.Path("plain-Noisevar-ARcoeff.txt"));
  const VarModel recorded = ReadModelFile(folder.Path("recorded-Noisevar-ARcoeff.txt"));
  ASSERT_EQ(recorded.series, 5);
  ASSERT_EQ(recorded.order, plain.order);
  // Rows of the model file are 1-based: k = 1 is the noise covariance and k = 2 to order + 1 are
  // the lag matrices A_1 to A_order, each 5 by 5.
  for (int32_t k = 1; k <= plain.order + 1; ++k) {
    for (int32_t i = 1; i <= 5; ++i) {
      for (int32_t j = 1; j <= 5; ++j) {
        // Allows 20 q, a margin above the few q that the quantisation can move a coefficient.
        EXPECT_NEAR((*testing_model::FunctionsOf(recorded))[k][i][j], (*testing_model::FunctionsOf(plain))[k][i][j], 20 * q)
            << (k == 1 ? "noise covariance" : "A_" + std::to_string(k - 1)) << " [" << i << "][" << j << "]";
      }
    }
  }
}

// A BDF of three EEG channels and its Status channel of trigger codes.
TEST(RecordingCli, TheStatusChannelIsLeftOutWithANoteUnlessNamed) {
  ScratchFolder folder;
  EdfFile bdf;
  bdf.bdf = true;
  bdf.records = 8;
  // White noise in the signal channels, so that order 1 leaves no warning of
  // its own; steps of codes in the Status channel.
  uint32_t state = 11;
  for (const char* name : {"Fz", "Cz", "Pz", "Status"}) {
    std::vector<int32_t> digital;
    for (int i = 0; i < 8 * 64; ++i) {
      // A linear congruential step: state >> 20 keeps its top 12 bits, 0 to 4095, so after
      // subtracting 2048 each signal value lies in -2048 to 2047.
      state = state * 1664525u + 1013904223u;
      // Status codes step through 0, 1, 2 every 50 samples, for example samples 0 to 49 hold 0 and
      // samples 50 to 99 hold 1.
      digital.push_back(name[0] == 'S' ? (i / 50) % 3 : static_cast<int32_t>(state >> 20) - 2048);
    }
    // Each channel has 64 samples in each of the 8 records, 512 in all, which matches the loop
    // above.
    bdf.channels.push_back({name, 64, digital, -262144, 262143, -8388608, 8388607});
  }
  const std::string path = folder.Write("s.bdf", EdfBytes(bdf));
  const auto by_default = RunCli({"--order", "1", "--outdir", folder.Path("default"), path});
  ASSERT_EQ(by_default.status, 0) << by_default.err;
  // Leaving out the Status channel is reported as a note on stderr, yet the run still succeeds
  // with status 0.
  EXPECT_EQ(by_default.err, path + ": left out: Status (trigger channel)\n");
  const auto record = nlohmann::json::parse(ReadBytes(folder.Path("default/s-model.json")));
  EXPECT_EQ(record.at("series"), 3);
  EXPECT_EQ(record.at("channels"), nlohmann::json::parse(R"([{"name": "Fz", "unit": "uV", "type": "eeg"},
      {"name": "Cz", "unit": "uV", "type": "eeg"}, {"name": "Pz", "unit": "uV", "type": "eeg"}])"));
  // The record keeps what was left out and why, in the same words as the note.
  EXPECT_EQ(record.at("source").at("left_out"), nlohmann::json({"Status (trigger channel)"}));

  // "Fz-Pz" selects the three signal channels as a range, and naming Status keeps it in as a
  // fourth series.
  const auto named = RunCli({"--order", "1", "--channels", "Fz-Pz,Status", "--outdir", folder.Path("named"), path});
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.err, path + ": warning: series 4 (Status) holds triggers, stimuli or annotations, not a "
                             "signal: leave it out with --channels\n");
  const auto with_status = nlohmann::json::parse(ReadBytes(folder.Path("named/s-model.json")));
  EXPECT_EQ(with_status.at("series"), 4);
  EXPECT_EQ(with_status.at("channels")[3].at("type"), "stim");
  // When Status is named, nothing is left out, so the list is empty rather than absent.
  EXPECT_EQ(with_status.at("source").at("left_out"), nlohmann::json::array());
}

TEST(RecordingCli, ChannelsOfDifferentUnitsAreAnalysedWithANote) {
  ScratchFolder folder;
  BrainVisionFile file;
  // Fz and Cz are in µV and the middle channel EMG is in mV, so the units differ within one
  // recording.
  file.channels = {{"Fz", "0.1", "µV"}, {"EMG", "1", "mV"}, {"Cz", "0.1", "µV"}};
  // Takes the first three columns of each five-column row as the digital values of the three
  // channels.
  for (const auto& row : DyadicSamples(400, 5)) file.digital.push_back({row[0], row[1], row[2]});
  const std::string path = WriteBrainVision(folder, "mixed", file);
  const auto outcome = RunCli({"--order", "3", "--outdir", folder.Path(""), path});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // The mixed units are only a note: the run still succeeds, and each channel keeps its own unit
  // in the record.
  EXPECT_EQ(outcome.err, path + ": the channels are in different units (Fz in µV, EMG in mV, Cz in µV): each "
                                "series keeps its own\n");
  const auto record = nlohmann::json::parse(ReadBytes(folder.Path("mixed-model.json")));
  EXPECT_EQ(record.at("channels")[1].at("unit"), "mV");
  // The channel type is "emg" here, whereas the channels of the BDF test are typed "eeg".
  EXPECT_EQ(record.at("channels")[1].at("type"), "emg");
}

TEST(RecordingCli, AMessageThatNamesASeriesGivesItsChannel) {
  ScratchFolder folder;
  std::string text = "Fz,Cz,Pz\n";
  // The middle column is always 2, so series 2, which is Cz, is constant and the fit must fail.
  for (const auto& row : DyadicSamples(200, 2)) text += std::to_string(row[0]) + ",2," + std::to_string(row[1]) + "\n";
  const std::string csv = folder.Write("flat.csv", text);
  const auto outcome = RunCli({"--order", "2", "--outdir", folder.Path(""), csv});
  EXPECT_EQ(outcome.status, 1);
  // The failure names the series both by number and by its channel name, with the solver's own
  // reason kept in parentheses.
  EXPECT_EQ(outcome.err, csv + ": series 2 (Cz) is constant (Failed partial inverse sweep# 5)\n");
}

TEST(RecordingCli, AMissingFileOrAFormatArflowDoesntReadIsSaidSo) {
  ScratchFolder folder;
  // Each of these extensions gives the same "no such file" message, so a missing file is reported
  // before its format matters.
  for (const char* name : {"gone.txt", "gone.edf", "gone.bdf", "gone.csv", "gone.vhdr", "gone.gdf", "gone.set"}) {
    SCOPED_TRACE(name);
    const auto outcome = RunCli({"--order", "1", folder.Path(name)});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, folder.Path(name) + ": no such file\n");
  }
  // The .fdt file exists and has content, so only its extension can cause this refusal.
  const std::string fdt = folder.Write("x.fdt", "1234");
  const auto outcome = RunCli({"--order", "1", fdt});
  EXPECT_EQ(outcome.status, 1);
  // The message points the user to the .set file beside the .fdt file instead.
  EXPECT_EQ(outcome.err, fdt + ": a .fdt file is the data of an EEGLAB set, which arflow doesn't read: give the set, "
                               "the .set file beside it\n");
}

TEST(RecordingCli, TwoFilesThatWouldWriteTheSameResultsAreRefusedBeforeAnyRun) {
  ScratchFolder folder;
  // x.csv and x.tsv share the stem x, so both would write out/x-Noisevar-ARcoeff.txt and the other
  // results of that name.
  const std::string csv = folder.Write("x.csv", Joined(kNames, ',') + SamplesText(DyadicSamples(300, 2), ','));
  const std::string tsv = folder.Write("x.tsv", Joined(kNames, '\t') + SamplesText(DyadicSamples(300, 2), '\t'));
  // y.csv holds the same bytes under another stem; listing it first shows that only the clash of
  // names is refused.
  const std::string other = folder.Write("y.csv", ReadBytes(csv));
  const auto outcome = RunCli({"--order", "1", "--outdir", folder.Path("out"), other, csv, tsv});
  // Status 2 marks a usage error, followed by the --help hint, as distinct from status 1 for a
  // failed file.
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, "arflow-cli: " + csv + " and " + tsv + " would both write " + folder.Path("out/x") +
                             "-Noisevar-ARcoeff.txt and the other results of that name: rename one, or give each "
                             "its own --outdir\nTry 'arflow-cli --help' for more information.\n");
  // The output folder is never even created, so the clash is found before any file is analysed.
  EXPECT_FALSE(std::filesystem::exists(folder.Path("out")));
  // Beside their inputs, without --outdir, the same.
  EXPECT_EQ(RunCli({"--order", "1", csv, tsv}).status, 2);
}

TEST(RecordingCli, ListsTheEventsOfARecordingAndTheRecordCountsThoseOfTheWindow) {
  ScratchFolder folder;
  // In the markers, a position p at 500 Hz begins at (p - 1)/500 s: 101 gives 0.2 s. A length of 5
  // samples gives 0.01 s, and a length of 0 gives 0.
  BrainVisionFile file;  // 500 Hz
  file.channels = {{"Fz"}, {"Cz"}, {"Pz"}};
  for (const auto& row : DyadicSamples(600, 4)) file.digital.push_back({row[0], row[1], row[2]});
  file.markers = {{"New Segment", "", 1, 1}, {"Stimulus", "S  1", 101, 1}, {"Response", "R  2", 251, 0},
                  {"Stimulus", "S  1", 301, 5}};
  const std::string path = WriteBrainVision(folder, "m", file);
  const auto listed = RunCli({"--list-events", path});
  ASSERT_EQ(listed.status, 0) << listed.err;
  // Events are listed in file order with description "type/description". They are then counted in
  // a table sorted by description, where the two "S  1" stimuli give a count of 2.
  EXPECT_EQ(listed.out, "# " + path +
                            "\nonset_s\tduration_s\tdescription\n"
                            "0\t0.002\tNew Segment/\n0.2\t0.002\tStimulus/S  1\n0.5\t0\tResponse/R  2\n"
                            "0.6\t0.01\tStimulus/S  1\n"
                            "description\tcount\nNew Segment/\t1\nResponse/R  2\t1\nStimulus/S  1\t2\n");
  EXPECT_EQ(RunCli({"--list-events", folder.Path("gone.vhdr")}).err, folder.Path("gone.vhdr") + ": no such file\n");

  // Starting at 0.1 s drops the New Segment event at 0 s, so the record counts only the Response
  // event and the two stimuli.
  const auto run = RunCli({"--order", "1", "--start", "0.1", "--outdir", folder.Path(""), path});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto record = nlohmann::json::parse(ReadBytes(folder.Path("m-model.json")));
  EXPECT_EQ(record.at("source").at("events"), nlohmann::json({{"Response/R  2", 1}, {"Stimulus/S  1", 2}}));
}

// BioSig 2.5 divides by zero in sopen on a BrainVision header of no
// channels, and it takes such a header for what it is whatever the file's
// name; arflow-cli reports the child's signal and goes on with the next file.
TEST(RecordingCli, AReaderThatCrashesIsReportedAndTheFilesAfterItAreAnalysed) {
  ScratchFolder folder;
  BrainVisionFile crashing;
  crashing.channels = {{"Fz"}};
  crashing.digital = {{1}};
  // Writes a valid one-channel BrainVision file, then reads its header back to edit it.
  std::string header = ReadBytes(WriteBrainVision(folder, "crash", crashing));
  const std::string gdf =
      folder.Write("crash.gdf", header.replace(header.find("NumberOfChannels=1"), 18, "NumberOfChannels=0"));
  const auto rows = DyadicSamples(500, 3);
  const std::string csv = folder.Write("after.csv", Joined(kNames, ',') + SamplesText(rows, ','));
  const auto outcome = RunCli({"--order", "2", "--outdir", folder.Path("out"), gdf, csv});
  EXPECT_EQ(outcome.status, 1);
  // Signal 8 is SIGFPE on Linux, the child's division by zero. It is reported under the file's
  // name, and the overall status becomes 1.
  EXPECT_EQ(outcome.err, gdf + ": the GDF reader failed (signal 8)\n");
  for (const char* suffix : kResults) {
    // The CSV listed after the crashing file is still analysed in full.
    EXPECT_TRUE(std::filesystem::exists(folder.Path(std::string("out/after") + suffix))) << suffix;
  }
  // The crashed file leaves no model record behind in the output folder.
  EXPECT_FALSE(std::filesystem::exists(folder.Path("out/crash-model.json")));
}

TEST(RecordingCli, BadRecordingsAreRefusedByNameAndWriteNothing) {
  ScratchFolder folder;
  EdfFile edf;
  edf.records = 4;
  for (const char* name : {"Fz", "Cz"}) {
    std::vector<int32_t> digital;
    // Digital values (i*7919 + offset) % 2000 - 1000 fall in -1000 to 999, and the offset of 3
    // makes Cz differ from Fz.
    for (int i = 0; i < 4 * 100; ++i) digital.push_back((i * 7919 + (name[0] == 'C' ? 3 : 0)) % 2000 - 1000);
    edf.channels.push_back({name, 100, digital});
  }
  // The header is 256 + 256 × 2 = 768 bytes, and each record holds 2 channels × 100 samples × 2
  // bytes = 400 bytes: 2368 bytes in all.
  const std::string good = EdfBytes(edf);
  EdfFile lying = edf;
  // The header states 12 records, but only the 4 records are written.
  lying.stated_records = "12";
  EdfFile mixed = edf;
  mixed.channels[1].samples_per_record = 50;
  // At 50 samples per record, 4 records hold 200 samples of Cz.
  mixed.channels[1].digital.resize(200);
  struct Case {
    const char* name;
    std::string file;
    std::string bytes;
    std::vector<std::string> options;
    std::string message;
  };
  const Case cases[] = {
      {"truncated EDF", "cut.edf", good.substr(0, good.size() - 300), {},
       "error in file: the header promises 4 data records of 400 bytes after its 768-byte header, but the file holds "
       "3 whole records (2068 bytes in all): it is cut short or its header is wrong"},
      {"a header that lies about the records", "lying.edf", EdfBytes(lying), {},
       "error in file: the header promises 12 data records of 400 bytes after its 768-byte header, but the file "
       "holds 4 whole records (2368 bytes in all): it is cut short or its header is wrong"},
      {"mixed sampling rates", "mixed.edf", EdfBytes(mixed), {},
       "the channels have different sampling rates (Fz: 100 Hz, Cz: 50 Hz); choose channels of one rate with "
       "--channels"},
      {"an unknown channel", "good.edf", good, {"--channels", "Fz,Oz"},
       "--channels: no channel is named \"Oz\"; the closest names in the file are Fz, Cz"},
      {"a start beyond the end", "good.edf", good, {"--start", "5"},
       "--start 5 is sample 500, not before the end of the recording (400 samples, 100 Hz)"},
      {"a --series that differs", "good.edf", good, {"--series", "5"},
       "the number of time series (5) differs from the 2 channels chosen from the recording"},
      {"an empty CSV", "empty.csv", "", {}, "error in file: the file is empty: a header row of channel names must come first"},
      {"a CSV of names alone", "names.csv", "Fz,Cz\n", {}, "error in file: the recording holds no samples"},
      {"a ragged CSV row", "ragged.csv", "Fz,Cz\n1,2\n3,4,5\n", {},
       "error in file: line 3: 3 cells, but the header names 2 columns"},
      {"a non-numeric cell", "text.csv", "Fz,Cz\n1,2\n3,n/a\n", {},
       "error in file: line 3: column \"Cz\": \"n/a\" is not a finite number"},
      {"not an EDF file", "words.edf", "these are words, not a recording\n", {},
       "error in file: neither an EDF nor a BDF file: it doesn't begin with the mark of either; for another format "
       "that BioSig reads, give --format biosig"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh, empty output folder, so the final check sees only what that case
    // wrote.
    ScratchFolder out;
    const std::string path = folder.Write(c.file, c.bytes);
    std::vector<std::string> args = c.options;
    for (const char* option : {"--order", "1", "--csv", "--outdir"}) args.push_back(option);
    args.push_back(out.Path(""));
    args.push_back(path);
    const auto outcome = RunCli(args);
    EXPECT_EQ(outcome.status, 1);
    // Only the start of stderr must match "path: message"; any text that follows the message is
    // allowed.
    EXPECT_EQ(outcome.err.substr(0, path.size() + 2 + c.message.size()), path + ": " + c.message) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    // A refused recording leaves the output folder empty.
    EXPECT_TRUE(std::filesystem::is_empty(out.Path("")));
  }
}

}  // namespace
}  // namespace arflow
