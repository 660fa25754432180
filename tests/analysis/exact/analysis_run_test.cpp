/*
 * Tests iCoh_Do1 end to end on tiny inputs. A 4 x 2 case has its model file checked digit for
 * digit against values worked by hand. Refused inputs must leave the folder empty, while a write
 * that fails part way keeps the files written before it. Progress reports and an empty store are
 * checked too. Each test works in its own scratch folder, and every result path comes from the
 * sample path by ReplaceExtension.
 */
#include "analysis/exact/analysis_run.h"
#include "analysis/exact/mvar_fit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "analysis/exact/model_refusal.h"
#include "analysis/exact/result_names.h"
#include "tests/matrix_of.h"
#include "tests/scratch_folder.h"
#include "toolkit/file_error.h"

namespace arflow {
namespace {

using testing_matrices::MatrixOf;

using testing_files::ReadBytes;
using testing_files::ScratchFolder;

// Columns with exact means 0: x1 = 2, 0, -1, -1 and x2 = 1, 1, -1, -1.
Matrix WorkedByHand() { return MatrixOf(4, 2, {2, 1, 0, 1, -1, -1, -1, -1}); }

// Counts CRLF pairs, the line end the writers use, resuming the search two characters past each
// match. A last line without one, or a line ending in a lone \n, isn't counted.
int LineCount(const std::string& text) {
  int lines = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
  return lines;
}

TEST(ICohDo1, SmallCaseWorkedByHandGivesTheModelFileDigitForDigit) {
  ScratchFolder folder;
  const std::string sample = folder.Path("hand.txt");
  Matrix x = WorkedByHand();
  iCoh_Do1(sample, x, 1, 16);
  // Sigma = C00 - C0p Cpp^-1 Cp0 and A_1 = C0p Cpp^-1 from the lagged
  // covariance over NT = 4: Cpp = [1.25 .75; .75 .75], C0p = [.25 0; .75 .25].
  EXPECT_EQ(ReadBytes(ReplaceExtension(sample, kModelFileSuffix)),
            "  3.7500000E-001  2.5000000E-001\r\n"
            "  2.5000000E-001  1.6666667E-001\r\n"
            "\r\n"
            "  5.0000000E-001 -5.0000000E-001\r\n"
            "  1.0000000E+000 -6.6666667E-001\r\n"
            "\r\n");
  // Each table is a header line and then 8 value lines for the last argument 16. At the first
  // frequency, every one of the four pairs is 0.
  for (std::string_view suffix : {kICohTableSuffix, kGPDCTableSuffix}) {
    const std::string table = ReadBytes(ReplaceExtension(sample, suffix));
    EXPECT_EQ(LineCount(table), 1 + 8) << suffix;
    EXPECT_TRUE(table.starts_with("           [1>1]           [1>2]           [2>1]           [2>2]\r\n"
                                  "  0.0000000E+000  0.0000000E+000  0.0000000E+000  0.0000000E+000\r\n"))
        << suffix;
  }
  // The samples come back centred; here they were already.
  EXPECT_EQ(x[1][1], 2);
  // x is changed in place by the run; its corner values left as given show that the centring
  // subtracted means of zero.
  EXPECT_EQ(x[4][2], -1);
}

TEST(ICohDo1, AFailedSweepWritesNothing) {
  ScratchFolder folder;
  const std::string sample = folder.Path("short.txt");
  Matrix x = MatrixOf(1, 2, {1, 2});
  // One sample can't give a lag-1 model: the sweep throws SweepFailure before any file is opened.
  EXPECT_THROW(iCoh_Do1(sample, x, 1, 16), SweepFailure);
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path("")));
}

TEST(ICohDo1, TooFewSamplesForTheModelWriteNothing) {
  // 5 series at order 3 from 8, 16 or 18 samples once gave negative noise
  // variances and iCoh far outside 0 to 1. Their lagged blocks are sums of
  // too few products: the sweep refuses them now, whatever a caller lets
  // through (the preparation refuses every NT below 23).
  for (const int nt : {8, 16, 18}) {
    SCOPED_TRACE(nt);
    ScratchFolder folder;
    Matrix x;
    Create1(nt, 5, x);
    // A fixed linear congruential generator, wrapping in uint32_t and scaled into [0, 1), so that
    // every run gets the same samples.
    uint32_t state = 7;
    for (int t = 1; t <= nt; ++t)
      for (int i = 1; i <= 5; ++i) x[t][i] = (state = state * 1664525u + 1013904223u) / 4294967296.0;
    EXPECT_THROW(iCoh_Do1(folder.Path("short.txt"), x, 3, 256), ModelRefusal);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path("")));
  }
}

TEST(ICohDo1, AnOrderBeyondTheFFTLengthDoesNothing) {
  ScratchFolder folder;
  const std::string sample = folder.Path("long.txt");
  Matrix x = WorkedByHand();
  // Order 16 at length 16 returns without an exception and without writing any file.
  iCoh_Do1(sample, x, 16, 16);
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path("")));
}

TEST(ICohDo1, AModelFileThatCannotBeWrittenStopsTheRun) {
  ScratchFolder folder;
  // The folder missing/ doesn't exist, so the first file, the model file, can't be created.
  const std::string sample = folder.Path("missing/hand.txt");
  Matrix x = WorkedByHand();
  try {
    iCoh_Do1(sample, x, 1, 16);
    FAIL() << "no error";
  } catch (const FileError& error) {
    // The message names the full path and then the system's reason for the failure.
    EXPECT_EQ(std::string(error.what()),
              "can't create \"" + ReplaceExtension(sample, kModelFileSuffix) + "\": No such file or directory");
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path("")));
}

TEST(ICohDo1, ATableThatCannotBeCreatedKeepsTheFilesBeforeIt) {
  ScratchFolder folder;
  const std::string sample = folder.Path("hand.txt");
  // A directory with the iCoh table's name blocks that table after the model file is written.
  std::filesystem::create_directory(ReplaceExtension(sample, kICohTableSuffix));
  Matrix x = WorkedByHand();
  std::vector<std::string> written;
  RunObserver observer;
  observer.written = [&written](const std::string& path) { written.push_back(path); };
  EXPECT_THROW(iCoh_Do1(sample, x, 1, 16, observer), FileError);
  // Only the model file is reported as written, and the GPDC table, which would come later, is
  // never started.
  EXPECT_EQ(written, std::vector<std::string>{ReplaceExtension(sample, kModelFileSuffix)});
  EXPECT_FALSE(std::filesystem::exists(ReplaceExtension(sample, kGPDCTableSuffix)));
}

TEST(ICohDo1, ReportsProgressUpToTheEnd) {
  ScratchFolder folder;
  Matrix x = WorkedByHand();
  std::vector<double> fractions;
  RunObserver observer;
  observer.progress = [&fractions](double f) { fractions.push_back(f); };
  iCoh_Do1(folder.Path("hand.txt"), x, 1, 16, observer);
  ASSERT_FALSE(fractions.empty());
  // Fractions never go down, and the last one is exactly 1.0.
  EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
  EXPECT_EQ(fractions.back(), 1.0);
}

TEST(ICohDo1, NoSamplesIsRefused) {
  Matrix empty;
  // A default Matrix has no rows; the refusal comes as invalid_argument.
  EXPECT_THROW(iCoh_Do1("none.txt", empty, 1, 16), std::invalid_argument);
}

}  // namespace
}  // namespace arflow
