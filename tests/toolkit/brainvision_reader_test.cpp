/*
 * Tests the BrainVision reader against MNE and against broken input. Recording builds a
 * four-channel, 300-sample file for a given number type and orientation, holding extreme and
 * varied values and five markers. The first test writes one file for each of the six combinations.
 * It checks the channels, a reordered window of samples and the events from OpenBrainVision
 * against MneReading's JSON. The other tests edit one piece of a small valid header or marker
 * file, or put a NaN in the data. Each expects a RecordingError whose exact message names the
 * file, the line and the field.
 */
#include "toolkit/brainvision_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/mne_reading.h"
#include "tests/recording_files.h"
#include "tests/scratch_folder.h"

namespace arflow {
namespace {

using testing_files::ScratchFolder;
using namespace testing_recordings;

// Digital values over the whole range of the type, from a fixed recipe:
// both ends, zero, and steps that reach every byte.
BrainVisionFile Recording(const std::string& binary, const std::string& orientation) {
  BrainVisionFile file;
  file.binary = binary;
  file.orientation = orientation;
  // The rate MNE reports must equal exactly 512, since the channel rates are compared with
  // EXPECT_EQ.
  file.interval_us = 1953.125;  // 512 Hz
  // Covers a "µV" unit, a "uV" unit, millivolts, a name holding the header's \1 sequence, and a
  // channel with empty resolution and unit.
  file.channels = {{"Fp1", "0.1", "µV"}, {"F3\\1A1", "0.048828125", "uV"}, {"EMG", "2.5", "mV"}, {"Cz", "", ""}};
  // The largest magnitude for the type: 32767 for INT_16, 2147483647 for INT_32, and 3.0e38 for
  // float, just under the float maximum.
  const double highest = binary == "INT_16" ? 32767 : binary == "INT_32" ? 2147483647 : 3.0e38;
  for (int i = 0; i < 300; ++i) {
    std::vector<double> row;
    for (int k = 0; k < 4; ++k) {
      const double fraction = std::sin(0.37 * i + 1.3 * k);
      // Sample k holds +highest on channel k and sample k + 4 holds -highest; row 9 is all zeros,
      // and every other value is a truncated sine fraction of highest. For example, row 5 of
      // channel 1 is -highest.
      row.push_back(i == k ? highest : i == k + 4 ? -highest : i == 9 ? 0 : std::trunc(fraction * highest));
    }
    // For float data, channel 3 becomes a sine scaled by 2^-30 up to 2^29, so both tiny and large
    // exponents are read.
    if (binary == "IEEE_FLOAT_32") row[3] = std::ldexp(std::sin(0.11 * i), i % 60 - 30);
    file.digital.push_back(row);
  }
  // Markers at the first and the last positions, one five samples long, and a zero-length comment
  // whose description holds the \1 sequence.
  file.markers = {{"New Segment", "", 1, 1}, {"Stimulus", "S  1", 20, 1}, {"Response", "R  2", 100, 5},
                  {"Comment", "a\\1b", 150, 0}, {"Stimulus", "S  1", 300, 1}};
  return file;
}

TEST(BrainVisionReader, EqualsMnesReadingForEveryNumberTypeAndOrientation) {
  // Every combination gets its own folder and trace, so a mismatch names the type and orientation.
  for (const std::string binary : {"INT_16", "INT_32", "IEEE_FLOAT_32"}) {
    for (const std::string orientation : {"MULTIPLEXED", "VECTORIZED"}) {
      SCOPED_TRACE(binary + " " + orientation);
      ScratchFolder folder;
      const BrainVisionFile file = Recording(binary, orientation);
      const std::string path = WriteBrainVision(folder, "x", file);
      const nlohmann::json mne = MneReading(path);
      // A missing MNE is seen at the first combination and skips them all.
      if (mne.is_null()) GTEST_SKIP() << "MNE is missing (python3-mne)";
      const auto reader = OpenBrainVision(path);
      const RecordingHeader& header = reader->header();
      EXPECT_EQ(header.format, "brainvision");
      ASSERT_EQ(header.channels.size(), mne["channels"].size());
      for (std::size_t k = 0; k < header.channels.size(); ++k) {
        EXPECT_EQ(header.channels[k].name, mne["channels"][k].get<std::string>());
        // MNE spells "uV" as "µV"; arflow keeps the file's spelling.
        EXPECT_EQ(header.channels[k].unit == "uV" ? "µV" : header.channels[k].unit, mne["units"][k].get<std::string>());
        EXPECT_EQ(header.channels[k].rate_hz, mne["rate"].get<double>());
        EXPECT_EQ(header.channels[k].samples, 300);
      }
      // The last channel first, and a window away from both ends.
      Matrix x;
      // The last channel comes first; the window starts at zero-based sample 7 and holds 290
      // samples, ending at 296 of 0 to 299.
      const std::vector<int32_t> channels = {3, 0, 1, 2};
      reader->Read({channels, 7, 290}, x);
      for (int32_t i = 1; i <= x.NR; ++i) {
        for (int32_t j = 1; j <= x.NC; ++j) {
          // Row i is MNE's zero-based sample 6 + i, so row 1 is sample 7, the window's first;
          // column j is file channel channels[j - 1].
          const double expected = mne["data"][channels[j - 1]][6 + i].get<double>();
          // The tolerance is relative, 1e-9 of the expected value, so an expected zero must be
          // read exactly.
          ASSERT_LE(std::abs(x[i][j] - expected), 1e-9 * std::abs(expected))
              << "sample " << 6 + i << ", channel " << channels[j - 1] + 1 << ": " << x[i][j] << " against " << expected;
        }
      }
      Destroy1(x);
      ASSERT_EQ(header.events.size(), mne["annotations"].size());
      for (std::size_t e = 0; e < header.events.size(); ++e) {
        const nlohmann::json& annotation = mne["annotations"][e];
        EXPECT_EQ(header.events[e].onset, annotation["onset"].get<int64_t>());
        EXPECT_EQ(header.events[e].duration, annotation["duration"].get<int64_t>());
        EXPECT_EQ(header.events[e].description, annotation["description"].get<std::string>());
      }
      // Each of MNE's events is one of ours, at its sample under its name.
      for (const nlohmann::json& event : mne["events"]) {
        int found = 0;
        for (const RecordingEvent& ours : header.events) {
          const auto code = mne["codes"].find(ours.description);
          found += ours.onset == event[0].get<int64_t>() && code != mne["codes"].end() && *code == event[1];
        }
        // Exactly one match, so no two of our events share an onset and a code.
        EXPECT_EQ(found, 1) << event.dump();
      }
      // There are also as many of our events as of MNE's.
      EXPECT_EQ(mne["events"].size(), header.events.size());
    }
  }
}

TEST(BrainVisionReader, RefusesAHeaderThatDoesntDescribeItsData) {
  struct Case {
    const char* name;
    std::string from;
    std::string to;
    std::string message;
  };
  // Each case replaces the first occurrence of one text in a valid two-channel INT_16 header and
  // expects the exact message, which gives the header keyword in upper case. "a channel twice"
  // renames Ch2 to Ch1; "a channel missing" deletes Ch2's line while the count stays at 2.
  const Case cases[] = {
      {"no channels", "NumberOfChannels=2", "NumberOfChannels=0",
       "line 10: NUMBEROFCHANNELS \"0\" is not a whole number from 1 to 65536"},
      {"a sampling interval of zero", "SamplingInterval=2000", "SamplingInterval=0",
       "line 11: SAMPLINGINTERVAL \"0\" is not a positive number of microseconds"},
      {"text data", "DataFormat=BINARY", "DataFormat=ASCII",
       "line 8: DATAFORMAT \"ASCII\" is not BINARY: arflow reads binary BrainVision data; export the recording as "
       "binary"},
      {"unsigned numbers", "BinaryFormat=INT_16", "BinaryFormat=UINT_16",
       "line 14: BINARYFORMAT \"UINT_16\" is not one that arflow reads: INT_16, INT_32 or IEEE_FLOAT_32; export the "
       "recording in one of them"},
      {"a channel missing", "Ch2=Cz,,1,uV\r\n", "",
       "the header's [Channel Infos] give no Ch2, although NumberOfChannels is 2"},
      {"a channel twice", "Ch2=Cz", "Ch1=Cz", "line 18: CH1 \"Cz,,1,uV\" gives channel 1 a second time"},
      {"a resolution that is no number", "Cz,,1,", "Cz,,x,", "line 18: CH2 \"Cz,,x,uV\" has the resolution \"x\", "
                                                            "which is not a finite number other than 0"},
      {"no orientation", "DataOrientation=MULTIPLEXED\r\n", "",
       "the header gives no DataOrientation in its [Common Infos] section"},
      {"data cut short", "DataFile=x.eeg", "DataFile=short.eeg",
       "the data file \"short.eeg\" holds 7 bytes, not a whole number of samples of 2 channels of 2 bytes each: it "
       "is cut short or the header is wrong"},
      {"no data file", "DataFile=x.eeg", "DataFile=gone.eeg",
       "the data file \"gone.eeg\" that the header names can't be opened: No such file or directory"},
      {"no marker file", "MarkerFile=x.vmrk", "MarkerFile=gone.vmrk",
       "the marker file \"gone.vmrk\" can't be opened: No such file or directory"},
      {"not a header", "Brain Vision Data Exchange Header File", "Some Other Header File",
       "line 1: \"Some Other Header File Version 1.0\" is not the first line of a BrainVision header (\"Brain "
       "Vision Data Exchange Header File Version 1.0\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    BrainVisionFile file;
    file.binary = "INT_16";
    file.channels = {{"Fz"}, {"Cz"}};
    file.digital = {{1, 2}, {3, 4}};
    const std::string path = WriteBrainVision(folder, "x", file);
    // Seven bytes can't hold whole samples of 2 channels of 2 bytes (4 bytes each); only "data cut
    // short" points the header at this file.
    folder.Write("short.eeg", "1234567");
    std::string header = testing_files::ReadBytes(path);
    const std::size_t at = header.find(c.from);
    // The text to replace must be there, so a change in the writer's output fails here and not
    // with a misleading message.
    ASSERT_NE(at, std::string::npos);
    folder.Write("x.vhdr", header.replace(at, c.from.size(), c.to));
    try {
      OpenBrainVision(path);
      ADD_FAILURE() << "opened without a refusal";
    } catch (const RecordingError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

TEST(BrainVisionReader, RefusesAMarkerWithoutAPositionNamingTheMarkerFile) {
  ScratchFolder folder;
  BrainVisionFile file;
  file.channels = {{"Fz"}, {"Cz"}};
  file.digital = {{1, 2}, {3, 4}};
  file.markers = {{"Stimulus", "S  1", 1, 1}};
  const std::string path = WriteBrainVision(folder, "x", file);
  std::string markers = testing_files::ReadBytes(folder.Path("x.vmrk"));
  // Empties the position field of the only marker, leaving type, description, length and channel
  // in place.
  folder.Write("x.vmrk", markers.replace(markers.find(",1,1,0"), 6, ",,1,0"));
  try {
    OpenBrainVision(path);
    ADD_FAILURE() << "opened without a refusal";
  } catch (const RecordingError& error) {
    EXPECT_STREQ(error.what(), "the marker file \"x.vmrk\", line 8: MK1 \"Stimulus,S  1,,1,0\" has the position \"\", "
                               "which is not a whole number of at least 1");
  }
}

TEST(BrainVisionReader, RefusesASampleThatIsNotFinite) {
  ScratchFolder folder;
  BrainVisionFile file;
  file.channels = {{"Fz"}, {"Cz"}};
  // The NaN is Cz at the second sample; the message counts samples from 1, so it says "sample 2".
  file.digital = {{1, 2}, {3, std::nan("")}};
  const auto reader = OpenBrainVision(WriteBrainVision(folder, "x", file));
  Matrix x;
  try {
    reader->Read({{0, 1}, 0, 2}, x);
    ADD_FAILURE() << "read without a refusal";
  } catch (const RecordingError& error) {
    EXPECT_STREQ(error.what(), "channel Cz, sample 2: not a finite number");
  }
  // Runs whether Read returned or threw; Destroy1 on an empty matrix does nothing, as the
  // container tests check.
  Destroy1(x);
}

}  // namespace
}  // namespace arflow
