/*
 * Checks the reader that OpenBiosig runs in a child process. A BrainVision or EDF+ recording is
 * written into a scratch folder and converted to GDF by save2gdf through std::system, then opened
 * under the reader name "GDF". Its header and samples are compared with the values written, and
 * its events with MNE's reading of the source file. A header the library can't handle must end the
 * child with a signal and come back to this process as a ReaderFailure that names that signal. The
 * first two tests skip when ARFLOW_SAVE2GDF is empty or MNE is missing.
 */
#include "toolkit/reader_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/mne_reading.h"
#include "tests/recording_files.h"
#include "tests/scratch_folder.h"
#include "toolkit/child_reader.h"

namespace arflow {
namespace {

using testing_files::ScratchFolder;

TEST(BiosigReader, ReadsAGdfFileInItsChildProcess) {
  // An empty ARFLOW_SAVE2GDF means no converter was found, so the test skips instead of failing.
  if (std::string(ARFLOW_SAVE2GDF).empty()) GTEST_SKIP() << "BioSig's save2gdf is missing (biosig-tools)";
  ScratchFolder folder;
  // Each inner vector is one sample of the three channels, as the reads below index it:
  // values[sample][channel].
  const std::vector<std::vector<float>> values = {{1.5f, -2.25f, 3}, {4, 5.125f, -6}, {7e3f, 8e-3f, 9}};
  testing_recordings::WriteBrainVision(folder, "bv", {"Fz", "Cz", "Pz"}, 500, values);
  const std::string gdf = folder.Path("bv.gdf");
  // Both paths are single-quoted and all output is discarded; a non-zero status fails the test and
  // prints the command.
  const std::string command = std::string(ARFLOW_SAVE2GDF) + " '" + folder.Path("bv.vhdr") + "' '" + gdf + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const auto reader = OpenBiosig(gdf, "GDF");
  EXPECT_EQ(reader->header().format, "gdf");
  ASSERT_EQ(reader->header().channels.size(), 3u);
  EXPECT_EQ(reader->header().channels[2].name, "Pz");
  EXPECT_EQ(reader->header().channels[2].rate_hz, 500.0);
  Matrix x;
  // Channels 2 then 0, from zero-based sample 1, two samples: x[1][1] is Pz at sample 1,
  // values[1][2] = -6, and x[2][2] is Fz at sample 2, values[2][0] = 7e3.
  reader->Read({{2, 0}, 1, 2}, x);
  EXPECT_EQ(x[1][1], -6);
  EXPECT_EQ(x[2][1], 9);
  EXPECT_EQ(x[1][2], 4);
  EXPECT_EQ(x[2][2], 7e3f);
  // Destroy1 releases the matrix that Read filled.
  Destroy1(x);
}

// The annotations of an EDF+ file written here, converted by save2gdf into
// GDF's event table: MNE 1.3 reads no GDF that save2gdf writes, so the
// events are held to MNE's reading of the EDF+ they came from.
TEST(BiosigReader, ReadsTheEventsOfAGdfFileAsTheAnnotationsTheyCameFrom) {
  if (std::string(ARFLOW_SAVE2GDF).empty()) GTEST_SKIP() << "BioSig's save2gdf is missing (biosig-tools)";
  using namespace std::string_literals;
  using testing_recordings::EdfChannel;
  ScratchFolder folder;
  testing_recordings::EdfFile file;
  file.reserved = "EDF+C";
  file.records = 4;
  for (const char* name : {"EEG Fz", "EEG Cz"}) {
    EdfChannel channel{name, 100};
    // Values run from -3000 to 2999 and differ between the channels through name[5], 'F' or 'C';
    // 400 values fill 4 records of 100.
    for (int32_t k = 0; k < 400; ++k) channel.digital.push_back((k * 37 + name[5]) % 6000 - 3000);
    file.channels.push_back(channel);
  }
  // An annotation channel of 30 samples per record over 4 records, holding three onsets, two with
  // a duration.
  EdfChannel annotations{"EDF Annotations", 30,
                         testing_recordings::AnnotationSamples(
                             30, 4, {"+0.5\x15" "0.2\x14stim A\x14\0"s, "+1.25\x14stim B\x14\0"s,
                                     "+2.7\x15" "0.01\x14stim A\x14\0"s})};
  annotations.annotation = true;
  file.channels.push_back(annotations);
  const std::string edf = folder.Write("a.edf", testing_recordings::EdfBytes(file));
  // MNE's reading of the EDF+ source is the reference, so the GDF's events are never compared with
  // MNE directly.
  const nlohmann::json mne = testing_recordings::MneReading(edf);
  if (mne.is_null()) GTEST_SKIP() << "MNE is missing (python3-mne)";
  const std::string gdf = folder.Path("a.gdf");
  const std::string command = std::string(ARFLOW_SAVE2GDF) + " '" + edf + "' '" + gdf + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const auto reader = OpenBiosig(gdf, "GDF");
  const std::vector<RecordingEvent>& events = reader->header().events;
  // Events are matched in order, one for each MNE annotation, with onsets and durations in whole
  // samples.
  ASSERT_EQ(events.size(), mne["annotations"].size());
  for (std::size_t e = 0; e < events.size(); ++e) {
    const nlohmann::json& annotation = mne["annotations"][e];
    EXPECT_EQ(events[e].onset, annotation["onset"].get<int64_t>()) << e;
    EXPECT_EQ(events[e].duration, annotation["duration"].get<int64_t>()) << e;
    EXPECT_EQ(events[e].description, annotation["description"].get<std::string>()) << e;
  }
}

// BioSig 2.5 divides by zero in sopen on a BrainVision header of no
// channels; here that costs the child, not this process.
TEST(BiosigReader, ACrashInsideBioSigIsAFailureOfTheChild) {
  // A valid one-channel recording is written first, so that only the channel count in its header
  // is wrong.
  ScratchFolder folder;
  testing_recordings::BrainVisionFile file;
  file.channels = {{"Fz"}};
  file.digital = {{1}};
  const std::string path = testing_recordings::WriteBrainVision(folder, "x", file);
  std::string header = testing_files::ReadBytes(path);
  // "NumberOfChannels=1" is 18 characters, exactly the span replaced by the zero count.
  folder.Write("x.vhdr", header.replace(header.find("NumberOfChannels=1"), 18, "NumberOfChannels=0"));
  try {
    // The crash must surface as a ReaderFailure naming the "BioSig" reader; returning normally
    // fails through ADD_FAILURE.
    OpenBiosig(path, "BioSig");
    ADD_FAILURE() << "opened";
  } catch (const ReaderFailure& failure) {
    EXPECT_STREQ(failure.what(), "the BioSig reader failed (signal 8)");
  }
}

}  // namespace
}  // namespace arflow
