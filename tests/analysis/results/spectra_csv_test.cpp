/*
 * Tests WriteSpectraCsv, which writes iCoh and gPDC side by side, one CSV row per ordered pair of
 * different series and per frequency line. Tables of different shapes throw std::invalid_argument.
 * A path that can't be created throws std::runtime_error naming the path and the system's reason.
 */
#include "analysis/results/spectra_csv.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/scratch_folder.h"

namespace arflow {
namespace {

using testing_files::ReadBytes;
using testing_files::ScratchFolder;

// Values are ordered by from, then to, then line. So index 3 is 1>2 and index 5 is 2>1, both at
// the second line.
ConnectivityTable TwoSeries(real a12, real a21) {
  // Two lines: frequency zero holds zeros, the second line the given values.
  return {2, 2, {0, 0, 0, a12, 0, a21, 0, 0}};
}

TEST(WriteSpectraCsv, WritesOneRowPerOrderedPairAndFrequency) {
  ScratchFolder dir;
  const std::string path = dir.Path("s-spectra.csv");
  WriteSpectraCsv(path, TwoSeries(0.032, 0.00125), TwoSeries(0.1, 1e-300));
  // Diagonal pairs get no rows. The second of two lines is written as frequency 0.25, and values
  // keep their shortest form, down to 1e-300.
  EXPECT_EQ(ReadBytes(path),
            "from,to,frequency,icoh,gpdc\r\n"
            "1,2,0,0,0\r\n"
            "1,2,0.25,0.032,0.1\r\n"
            "2,1,0,0,0\r\n"
            "2,1,0.25,0.00125,1e-300\r\n");
}

TEST(WriteSpectraCsv, RefusesTablesOfDifferentRunsAndAFileThatCantBeCreated) {
  ScratchFolder dir;
  const ConnectivityTable one{1, 2, {0, 0}};
  EXPECT_THROW(WriteSpectraCsv(dir.Path("a.csv"), TwoSeries(0, 0), one), std::invalid_argument);
  const std::string path = dir.Path("no-such-folder/s-spectra.csv");
  try {
    WriteSpectraCsv(path, TwoSeries(0, 0), TwoSeries(0, 0));
    FAIL() << "wrote " << path;
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "can't create \"" + path + "\": No such file or directory");
  }
}

}  // namespace
}  // namespace arflow
