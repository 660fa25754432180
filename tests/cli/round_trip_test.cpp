// Round trips through a second writer: BioSig's save2gdf turns a BrainVision
// file written here into EDF and BDF, and the reader gets the names, the rate
// and every value back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/recording_files.h"
#include "tests/recording_samples.h"
#include "tests/scratch_folder.h"
#include "prepare/input_format.h"

namespace arflow {
namespace {

using testing_files::ScratchFolder;
using namespace testing_recordings;

// Four channel names, two of them with a hyphen or digits, which the converted files must carry
// back unchanged.
const std::vector<std::string> kNames = {"Fp1", "F3-A1", "Cz", "O2"};

// Converts the BrainVision source in the folder to the given format. A failed conversion is
// recorded with EXPECT, and the path is still returned, so ExpectRecording then reports on
// whatever is there.
std::string Convert(const ScratchFolder& folder, const std::string& format, const std::string& to) {
  const std::string path = folder.Path(to);
  const std::string command = std::string(ARFLOW_SAVE2GDF) + " -f=" + format + " '" + folder.Path("source.vhdr") +
                              "' '" + path + "' > /dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return path;
}

void ExpectRecording(const std::string& path, const std::string& format,
                     const std::vector<std::vector<float>>& values, const std::vector<double>& tolerance) {
  // The format is chosen from the path alone, with no format given by the user.
  const auto reader = OpenRecording(path, ChooseInputFormat(path, ""), "");
  const RecordingHeader& header = reader->header();
  EXPECT_EQ(header.format, format);
  ASSERT_EQ(header.channels.size(), kNames.size());
  for (std::size_t k = 0; k < kNames.size(); ++k) {
    EXPECT_EQ(header.channels[k].name, kNames[k]);
    EXPECT_EQ(header.channels[k].rate_hz, 500.0);
    EXPECT_EQ(header.channels[k].samples, static_cast<int64_t>(values.size()));
  }
  Matrix x;
  // Asks for channels 0 to 3 over all values.size() samples. The matrix x comes back 1-based, with
  // samples as rows and channels as columns.
  reader->Read({{0, 1, 2, 3}, 0, static_cast<int64_t>(values.size())}, x);
  for (int32_t i = 1; i <= x.NR; ++i) {
    for (int32_t j = 1; j <= x.NC; ++j) {
      // ASSERT stops at the first value out of tolerance and names its sample and channel.
      ASSERT_NEAR(x[i][j], values[i - 1][j - 1], tolerance[j - 1]) << "sample " << i << ", " << kNames[j - 1];
    }
  }
}

class RoundTrip : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp leaves the test body unrun.
    if (std::string(ARFLOW_SAVE2GDF).empty()) GTEST_SKIP() << "BioSig's save2gdf is missing (biosig-tools)";
  }
  ScratchFolder folder_;
};

TEST_F(RoundTrip, EdfKeepsNamesRateAndValuesWithinItsSixteenBits) {
  std::vector<std::vector<float>> values;
  const auto samples = DyadicSamples(3000, 5);
  for (const auto& row : samples) {
    // The four channels are scaled by 40, 1, 1/8 and 1000, so their ranges differ and each channel
    // needs its own tolerance.
    values.push_back({static_cast<float>(row[0] * 40), static_cast<float>(row[1]), static_cast<float>(row[2] / 8),
                      static_cast<float>(row[3] * 1000)});
  }
  WriteBrainVision(folder_, "source", kNames, 500, values);
  // One step of the 16-bit map over each channel's range, and the rounding
  // of the range's ends to the header's 8 characters.
  std::vector<double> tolerance;
  for (std::size_t j = 0; j < kNames.size(); ++j) {
    float lowest = values[0][j], highest = values[0][j];
    for (const auto& row : values) {
      lowest = std::min(lowest, row[j]);
      highest = std::max(highest, row[j]);
    }
    const double range = static_cast<double>(highest) - lowest;
    // Same bound as in the CLI test: one step of 65535 over this channel's range, plus 2e-5 of the
    // range.
    tolerance.push_back(range / 65535 + 2e-5 * range);
  }
  ExpectRecording(Convert(folder_, "EDF", "copy.edf"), "edf", values, tolerance);
}

TEST_F(RoundTrip, BdfKeepsWholeValuesExactly) {
  // save2gdf writes BDF with a gain of 1: whole values in ±1e6 come back exactly.
  std::vector<std::vector<float>> values;
  const auto samples = DyadicSamples(3000, 6);
  for (const auto& row : samples) {
    // The values are rounded to whole numbers, and the third channel is the constant -7, so its
    // range is zero.
    values.push_back({std::round(static_cast<float>(row[0] * 2000)), std::round(static_cast<float>(row[1] * 10)),
                      -7, std::round(static_cast<float>(row[3] * 90000))});
  }
  WriteBrainVision(folder_, "source", kNames, 500, values);
  ExpectRecording(Convert(folder_, "BDF", "copy.bdf"), "bdf", values, {0, 0, 0, 0});
}

TEST_F(RoundTrip, GdfKeepsFloatsExactly) {
  std::vector<std::vector<float>> values = AsFloats(DyadicSamples(1000, 7));
  // Keeps the first four columns of each row, one for each name.
  for (auto& row : values) row.resize(kNames.size());
  WriteBrainVision(folder_, "source", kNames, 500, values);
  // Reads the BrainVision source itself first, so that a GDF mismatch cannot come from the source.
  ExpectRecording(folder_.Path("source.vhdr"), "brainvision", values, {0, 0, 0, 0});
  ExpectRecording(Convert(folder_, "GDF", "copy.gdf"), "gdf", values, {0, 0, 0, 0});
}

}  // namespace
}  // namespace arflow
