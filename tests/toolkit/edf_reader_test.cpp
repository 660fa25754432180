/*
 * Tests OpenEdf on EDF and BDF files built byte by byte by EdfBytes. TwoChannels makes two
 * channels whose digital values ramp over the whole digital range, each with its own physical
 * range. Windows read back are compared with PhysicalOf of the same digital values. EDF+
 * annotation channels and a BDF Status channel are checked against expected events and, where MNE
 * is installed, against MNE's reading. The last tests expect RecordingErrors for a bad annotation
 * onset, for a file whose length disagrees with its header, and for bytes that are no EDF or BDF
 * at all.
 */
#include "toolkit/edf_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/mne_reading.h"
#include "tests/recording_files.h"
#include "tests/scratch_folder.h"

namespace arflow {
namespace {

using namespace std::string_literals;
using testing_files::ScratchFolder;
using testing_recordings::EdfBytes;
using testing_recordings::EdfChannel;
using testing_recordings::EdfFile;
using testing_recordings::PhysicalOf;

// Digital values that run over the whole range, from its lowest end.
std::vector<int32_t> Ramp(int64_t count, int32_t lowest, int32_t highest, int32_t step) {
  // span counts the digital values from lowest to highest inclusive, 65536 for EDF; int64 keeps
  // the arithmetic from overflowing.
  const int64_t span = int64_t{highest} - lowest + 1;
  std::vector<int32_t> values;
  // Value i is lowest + (i * step mod span); the second modulo keeps the offset in range for a
  // negative step.
  for (int64_t i = 0; i < count; ++i) values.push_back(static_cast<int32_t>(lowest + ((i * step) % span + span) % span));
  // The last value is set to highest, so the top end of the range appears too.
  values.back() = highest;
  return values;
}

EdfFile TwoChannels(bool bdf, int64_t records, int32_t per_record) {
  EdfFile file;
  file.bdf = bdf;
  file.records = records;
  // 16-bit digital values for EDF, 24-bit for BDF.
  const int32_t lowest = bdf ? -8388608 : -32768;
  const int32_t highest = bdf ? 8388607 : 32767;
  // Different physical ranges and steps, Cz's negative, keep the two columns from matching each
  // other.
  EdfChannel fz{"Fz", per_record, Ramp(records * per_record, lowest, highest, bdf ? 65537 : 257), -3200, 3200,
                lowest, highest};
  EdfChannel cz{"Cz", per_record, Ramp(records * per_record, lowest, highest, bdf ? -40961 : -131), -50.5, 120.25,
                lowest, highest};
  file.channels = {fz, cz};
  return file;
}

std::vector<double> Column(const Matrix& x, int32_t j) {
  std::vector<double> column;
  for (int32_t i = 1; i <= x.NR; ++i) column.push_back(x[i][j]);
  return column;
}

std::vector<double> Expected(const EdfChannel& channel, int64_t first, int64_t count) {
  std::vector<double> values;
  // Each expected value comes from PhysicalOf applied to the channel's digital sample i.
  for (int64_t i = first; i < first + count; ++i) values.push_back(PhysicalOf(channel, channel.digital[i]));
  return values;
}

void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    ASSERT_NEAR(actual[i], expected[i], tolerance) << "sample " << i;
  }
}

TEST(EdfReader, ReadsNamesRatesAndPhysicalValuesOfEdfAndBdf) {
  for (bool bdf : {false, true}) {
    SCOPED_TRACE(bdf ? "BDF" : "EDF");
    ScratchFolder folder;
    const EdfFile file = TwoChannels(bdf, 7, 256);
    const auto reader = OpenEdf(folder.Write(bdf ? "x.bdf" : "x.edf", EdfBytes(file)));
    const RecordingHeader& header = reader->header();
    EXPECT_EQ(header.format, bdf ? "bdf" : "edf");
    ASSERT_EQ(header.channels.size(), 2u);
    EXPECT_EQ(header.channels[0].name, "Fz");
    EXPECT_EQ(header.channels[1].name, "Cz");
    EXPECT_EQ(header.channels[1].rate_hz, 256.0);
    EXPECT_EQ(header.channels[1].samples, 7 * 256);
    EXPECT_EQ(header.channels[1].unit, "uV");
    // Cz first, and a window that starts and ends inside records.
    Matrix x;
    // With 256 samples a record, samples 300 to 1299 start at offset 44 of the second record and
    // end at offset 19 of the sixth.
    reader->Read({{1, 0}, 300, 1000}, x);
    ASSERT_EQ(x.NR, 1000);
    ASSERT_EQ(x.NC, 2);
    // The linear map in double, against gain and offset in double: a few ulps.
    ExpectNear(Column(x, 1), Expected(file.channels[1], 300, 1000), 1e-12 * 120.25);
    ExpectNear(Column(x, 2), Expected(file.channels[0], 300, 1000), 1e-12 * 3200);
  }
}

TEST(EdfReader, LeavesOutAnnotationsAndReadsAChannelAtItsOwnRate) {
  ScratchFolder folder;
  // Cz drops to 125 samples a record, so it has its own rate, and an annotation channel goes
  // between Fz and Cz. The header must leave it out, so Cz is header channel 1 and
  // file.channels[2].
  EdfFile file = TwoChannels(false, 4, 250);
  file.reserved = "EDF+C";
  file.channels[1].samples_per_record = 125;
  file.channels[1].digital.resize(4 * 125);
  EdfChannel annotations{"EDF Annotations", 15, testing_recordings::AnnotationSamples(15, 4)};
  annotations.annotation = true;
  file.channels.insert(file.channels.begin() + 1, annotations);
  const auto reader = OpenEdf(folder.Write("plus.edf", EdfBytes(file)));
  const RecordingHeader& header = reader->header();
  ASSERT_EQ(header.channels.size(), 2u);
  EXPECT_EQ(header.channels[1].name, "Cz");
  EXPECT_EQ(header.channels[0].rate_hz, 250.0);
  EXPECT_EQ(header.channels[1].rate_hz, 125.0);
  EXPECT_EQ(header.channels[1].samples, 500);
  Matrix x;
  // Cz alone at 125 Hz, samples 100 to 499, up to its last.
  reader->Read({{1}, 100, 400}, x);
  ExpectNear(Column(x, 1), Expected(file.channels[2], 100, 400), 1e-12 * 120.25);
}

// Reads every sample of the given channels, the count taken from channel 0, and compares with
// MNE's data to a relative 1e-9.
void ExpectSamplesAsMne(const RecordingReader& reader, const nlohmann::json& mne, const std::vector<int32_t>& channels) {
  Matrix x;
  // Read is not const, so the const reference is cast to call it.
  const_cast<RecordingReader&>(reader).Read({channels, 0, reader.header().channels[0].samples}, x);
  for (int32_t i = 1; i <= x.NR; ++i) {
    for (int32_t j = 1; j <= x.NC; ++j) {
      const double expected = mne["data"][channels[j - 1]][i - 1].get<double>();
      ASSERT_LE(std::abs(x[i][j] - expected), 1e-9 * std::abs(expected)) << "sample " << i << ", channel " << j;
    }
  }
  Destroy1(x);
}

TEST(EdfReader, ReadsTheAnnotationsOfEdfPlusAsMneDoes) {
  ScratchFolder folder;
  EdfFile file = TwoChannels(false, 5, 100);
  file.reserved = "EDF+C";
  const std::string at_1 = "+1.25\x14Stimulus A\x14\0"s;
  // One annotation at 3.5 s with a duration of 0.75 s and two descriptions, which become two
  // events.
  const std::string at_3 = "+3.5\x15" "0.75\x14" "Eyes closed\x14second\x14\0"s;
  // One entry for each of the 5 records: only records 2 and 4 carry annotations.
  EdfChannel annotations{"EDF Annotations", 30, testing_recordings::AnnotationSamples(30, 5, {"", at_1, "", at_3, ""})};
  annotations.annotation = true;
  file.channels.push_back(annotations);
  const std::string path = folder.Write("plus.edf", EdfBytes(file));
  const auto reader = OpenEdf(path);
  const std::vector<RecordingEvent>& events = reader->header().events;
  ASSERT_EQ(events.size(), 3u);
  // At 100 Hz, 1.25 s is sample 125, 3.5 s is sample 350, and 0.75 s is 75 samples.
  EXPECT_EQ(events[0].onset, 125);
  EXPECT_EQ(events[0].description, "Stimulus A");
  EXPECT_EQ(events[1].onset, 350);
  EXPECT_EQ(events[1].duration, 75);
  EXPECT_EQ(events[2].description, "second");

  const nlohmann::json mne = testing_recordings::MneReading(path);
  if (mne.is_null()) GTEST_SKIP() << "MNE is missing (python3-mne)";
  EXPECT_EQ(mne["channels"], nlohmann::json({"Fz", "Cz"}));
  EXPECT_EQ(mne["rate"], 100.0);
  ExpectSamplesAsMne(*reader, mne, {0, 1});
  ASSERT_EQ(mne["annotations"].size(), events.size());
  for (std::size_t e = 0; e < events.size(); ++e) {
    EXPECT_EQ(events[e].onset, mne["annotations"][e]["onset"]);
    EXPECT_EQ(events[e].duration, mne["annotations"][e]["duration"]);
    EXPECT_EQ(events[e].description, mne["annotations"][e]["description"]);
    // MNE's events must fall on the same samples as the annotations.
    EXPECT_EQ(events[e].onset, mne["events"][e][0]);
  }
}

TEST(EdfReader, ReadsTheChangesOfABdfStatusChannelAsMnesFindEvents) {
  ScratchFolder folder;
  EdfFile file = TwoChannels(true, 4, 64);
  // Codes in the lower bits, and bit 20 (no trigger bit for MNE, which keeps
  // 17) set throughout and cleared once, where no event may be seen.
  std::vector<int32_t> status(4 * 64, 0);
  // Each pair sets the code from that sample onward and later pairs win: 5 from sample 10, 0 from
  // 20, and 65538 (bit 16 plus 2) from 100.
  const std::pair<int, int> codes[] = {{10, 5}, {20, 0}, {30, 3}, {35, 7}, {40, 0}, {100, 65536 + 2}, {130, 1}};
  for (const auto& [from, code] : codes) {
    for (std::size_t i = from; i < status.size(); ++i) status[i] = code;
  }
  // Bit 20 is set everywhere except samples 150 to 159, so its fall and rise must produce no
  // event.
  for (std::size_t i = 0; i < status.size(); ++i) status[i] |= (i >= 150 && i < 160) ? 0 : 1 << 20;
  file.channels.push_back({"Status", 64, status, -1000, 1000, -8388608, 8388607});
  const std::string path = folder.Write("s.bdf", EdfBytes(file));
  const auto reader = OpenEdf(path);
  const RecordingHeader& header = reader->header();
  // The channel named Status is typed "stim", the others "eeg".
  EXPECT_EQ(header.channels[2].type, "stim");
  EXPECT_EQ(header.channels[0].type, "eeg");
  // Only changes to a non-zero code are events; returns to 0 at samples 20 and 40 are not, and
  // code 65538 keeps its bit 16.
  const std::vector<std::pair<int64_t, std::string>> expected = {{10, "5"}, {30, "3"}, {35, "7"}, {100, "65538"},
                                                                 {130, "1"}};
  ASSERT_EQ(header.events.size(), expected.size());
  for (std::size_t e = 0; e < expected.size(); ++e) {
    EXPECT_EQ(header.events[e].onset, expected[e].first);
    EXPECT_EQ(header.events[e].description, expected[e].second);
  }

  const nlohmann::json mne = testing_recordings::MneReading(path);
  if (mne.is_null()) GTEST_SKIP() << "MNE is missing (python3-mne)";
  EXPECT_EQ(mne["channels"], nlohmann::json({"Fz", "Cz", "Status"}));
  // The Status channel's values are its codes, as MNE gives them.
  ExpectSamplesAsMne(*reader, mne, {0, 1, 2});
  ASSERT_EQ(mne["stim_events"].size(), expected.size());
  for (std::size_t e = 0; e < expected.size(); ++e) {
    EXPECT_EQ(mne["stim_events"][e][0], expected[e].first);
    EXPECT_EQ(std::to_string(mne["stim_events"][e][1].get<int64_t>()), expected[e].second);
  }
}

TEST(EdfReader, RefusesAnAnnotationWithoutAnOnset) {
  ScratchFolder folder;
  EdfFile file = TwoChannels(false, 2, 100);
  file.reserved = "EDF+C";
  // Record 2's annotation starts with "x1", which has no sign; the message counts records from 1.
  EdfChannel annotations{"EDF Annotations", 30, testing_recordings::AnnotationSamples(30, 2, {"", "x1\x14" "A\x14\0"s})};
  annotations.annotation = true;
  file.channels.push_back(annotations);
  try {
    OpenEdf(folder.Write("bad.edf", EdfBytes(file)));
    ADD_FAILURE() << "opened without a refusal";
  } catch (const RecordingError& error) {
    EXPECT_STREQ(error.what(), "the annotations of data record 2: \"x1\" is not an onset in seconds (\"+12.5\"), "
                               "with or without a duration");
  }
}

TEST(EdfReader, RefusesAFileShorterOrLongerThanItsHeader) {
  // A full file is a 768-byte header (256 plus 256 for each of 2 channels) and 4 records of 400
  // bytes (2 channels times 100 samples times 2 bytes): 2368 bytes.
  const std::string bytes = EdfBytes(TwoChannels(false, 4, 100));
  EdfFile lying = TwoChannels(false, 4, 100);
  lying.stated_records = "9";
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  // Cutting 150 bytes leaves 2218 and 3 whole records, and a stated count of 9 keeps 2368. Three
  // extra bytes give 2371, still 4 whole records, yet refused, so the length must match exactly.
  const Case cases[] = {
      {"cut inside a record", bytes.substr(0, bytes.size() - 150),
       "the header promises 4 data records of 400 bytes after its 768-byte header, but the file holds 3 whole "
       "records (2218 bytes in all): it is cut short or its header is wrong"},
      {"a record count that lies", EdfBytes(lying),
       "the header promises 9 data records of 400 bytes after its 768-byte header, but the file holds 4 whole "
       "records (2368 bytes in all): it is cut short or its header is wrong"},
      {"bytes after the records", bytes + "xyz",
       "the header promises 4 data records of 400 bytes after its 768-byte header, but the file holds 4 whole "
       "records (2371 bytes in all): it is cut short or its header is wrong"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    try {
      OpenEdf(folder.Write("bad.edf", c.bytes));
      ADD_FAILURE() << "opened without a refusal";
    } catch (const RecordingError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

TEST(EdfReader, RefusesWhatIsNeitherEdfNorBdf) {
  ScratchFolder folder;
  // An empty file, a short fragment, and the first 300 bytes of a valid file, shorter than its
  // 768-byte header.
  for (const std::string& bytes : {std::string(), std::string("0       just a header fragment"),
                                   EdfBytes(TwoChannels(false, 1, 10)).substr(0, 300)}) {
    SCOPED_TRACE(bytes.size());
    EXPECT_THROW(OpenEdf(folder.Write("bad.edf", bytes)), RecordingError);
  }
  // A path never written must also be refused with a RecordingError.
  EXPECT_THROW(OpenEdf(folder.Path("missing.edf")), RecordingError);
}

}  // namespace
}  // namespace arflow
