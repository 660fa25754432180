/*
 * Tests TxtNNS, which counts the numbers at the start of a text file of samples. Counting stops at
 * the first token that is not a number or at Ctrl-Z. A file spanning many buffer fills is counted
 * fully, and a file that cannot be opened gives zero. A floating-point overflow escapes only after
 * the file is closed. ScratchFolder writes each case's bytes to a file.
 */
#include <gtest/gtest.h>

#include <string>

#include "analysis/utils1.h"
#include "tests/scratch_folder.h"
#include "toolkit/floating_point_faults.h"

namespace arflow {
namespace {

using testing_files::OpenFileCount;
using testing_files::ScratchFolder;

TEST(TxtNNS, CountsTheValuesBeforeTheDataEnds) {
  struct Case {
    const char* name;
    std::string bytes;
    int32_t count;
  };
  // In "3 1,5 6" counting stops at "1,5" after three values, and a header token stops it before
  // any value. The long number is 1e-401 times 1e400, that is 0.1, which is finite, so it counts
  // along with 7.
  const Case cases[] = {
      {"three lines, CR LF", "1 2\r\n3 4\r\n5 6\r\n", 6},
      {"no final line end", "1 2\r\n3 4\r\n5 6", 6},
      {"Ctrl-Z after the last line", "1 2\r\n3 4\r\n5 6\r\n\x1A", 6},
      {"blanks after the last value", "1 2\r\n3 4\r\n5 6 \t \r\n\r\n  ", 6},
      {"LF and CR line ends", "1 2\n3 4\r5 6\n", 6},
      {"empty file", "", 0},
      {"a line end only", "\r\n", 0},
      {"blanks only", " \t\r\n\f ", 0},
      {"a header line", "ch1 ch2\r\n1 2\r\n", 0},
      {"a token that is not a number", "1 2\r\n3 1,5 6\r\n", 3},
      {"text after values", "1 2 left\r\n", 2},
      {"Ctrl-Z in the middle", "1 2\r\n3\x1A 4 5 6", 3},
      {"a long number", std::string("0.").append(400, '0').append("1e400 7"), 2},
  };
  ScratchFolder folder;
  for (const Case& c : cases) EXPECT_EQ(TxtNNS(folder.Write("samples.txt", c.bytes)), c.count) << c.name;
}

TEST(TxtNNS, CountsAFileOfManyBufferfuls) {
  std::string bytes;
  // There are 100003 tokens of 11 bytes, over a megabyte, so the count must carry across buffer
  // refills.
  for (int i = 0; i < 100003; ++i) bytes += "-1.25E-003\t";
  ScratchFolder folder;
  EXPECT_EQ(TxtNNS(folder.Write("samples.txt", bytes)), 100003);
}

TEST(TxtNNS, GivesZeroForAFileThatCannotBeOpened) {
  ScratchFolder folder;
  EXPECT_EQ(TxtNNS(folder.Path("missing.txt")), 0);
  EXPECT_EQ(TxtNNS(folder.Path("")), 0);
}

TEST(TxtNNS, LetsOverflowTravelAfterClosingTheFile) {
  ScratchFolder folder;
  // 1e309 is beyond the double range, so reading it raises the overflow fault.
  const std::string path = folder.Write("samples.txt", "1 2\r\n1e309 4\r\n");
  const int open_before = OpenFileCount();
  try {
    TxtNNS(path);
    ADD_FAILURE() << "no fault";
  } catch (const FloatingPointFault& fault) {
    EXPECT_EQ(fault.kind(), FloatingPointFaultKind::kOverflow);
  }
  // The count returning to its earlier value shows the file was closed before the fault left
  // TxtNNS.
  EXPECT_EQ(OpenFileCount(), open_before);
}

}  // namespace
}  // namespace arflow
