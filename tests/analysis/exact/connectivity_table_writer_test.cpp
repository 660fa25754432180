/*
 * Tests WriteTxt1x, which writes a header of [i>j] labels and then one CRLF-ended line per matrix
 * of a TMatMat, each value in a field of 16 characters. The fixture builds matrices in slots 1 to
 * 3 and frees them in its destructor. The cases cover a line worked by hand, how the matrix count
 * picks the lines, the transposed reading, a value that takes one more digit, and failures that
 * must leave no file open. A large table must also give the same bytes on any number of threads.
 */
#include "analysis/exact/connectivity_table_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/scratch_folder.h"
#include "toolkit/file_error.h"
#include "toolkit/parallel_for.h"
#include "toolkit/value_text.h"

namespace arflow {
namespace {

using testing_files::OpenFileCount;
using testing_files::ReadBytes;
using testing_files::ScratchFolder;

class WriteTxt1xTest : public testing::Test {
 protected:
  // The tests fill at most slots 1 to 3, and Destroy3 frees these three here.
  ~WriteTxt1xTest() override { Destroy3(3, *x_); }

  // A square matrix of order n whose element [i][j] is first + 10 i + j.
  void FillSquare(int32_t t, int32_t n, real first) {
    // With first 100, element [2][1] is 100 + 20 + 1 = 121.
    Create1(n, n, (*x_)[t]);
    for (int32_t i = 1; i <= n; ++i) {
      for (int32_t j = 1; j <= n; ++j) (*x_)[t][i][j] = first + 10 * i + j;
    }
  }

  ScratchFolder folder_;
  std::unique_ptr<TMatMat> x_ = std::make_unique<TMatMat>();
};

constexpr const char* kHeader2x2 = "           [1>1]           [1>2]           [2>1]           [2>2]\r\n";

TEST_F(WriteTxt1xTest, WritesTheWorkedLineUnderTheHeader) {
  Create1(2, 2, (*x_)[1]);
  (*x_)[1][1][1] = 0;
  (*x_)[1][1][2] = 1.25E-3;  // from series 2 to series 1
  (*x_)[1][2][1] = 0.032;    // from series 1 to series 2
  (*x_)[1][2][2] = 0;
  const std::string path = folder_.Path("t-iCoh.txt");
  WriteTxt1x(path, 2, *x_);
  // Four labels of 16 characters plus CRLF make 66 bytes.
  EXPECT_EQ(std::string(kHeader2x2).size(), 66u);
  // Pair [1>2] prints element [2][1], 0.032, so each line reads its matrix transposed.
  EXPECT_EQ(ReadBytes(path), std::string(kHeader2x2) +
                                 "  0.0000000E+000  3.2000000E-002  1.2500000E-003  0.0000000E+000\r\n");
}

TEST_F(WriteTxt1xTest, WritesOneLinePerMatrixOfTheFirstHalf) {
  FillSquare(1, 2, 100);
  FillSquare(2, 2, 200);
  FillSquare(3, 2, 300);
  // Slot 1 gives 111, 121, 112, 122: pair [1>2] is element [2][1], which is 121.
  const std::string two_lines = std::string(kHeader2x2) +
                                "  1.1100000E+002  1.2100000E+002  1.1200000E+002  1.2200000E+002\r\n"
                                "  2.1100000E+002  2.2100000E+002  2.1200000E+002  2.2200000E+002\r\n";
  struct Case {
    int32_t num_mat;
    std::string bytes;
  };
  // One line is written per two matrices counted, rounding down: 0, 1 and -3 give the header
  // alone, while 4 and 5 both give two lines, from slots 1 and 2, so slot 3 is never read.
  const Case cases[] = {
      {0, kHeader2x2}, {1, kHeader2x2}, {-3, kHeader2x2}, {4, two_lines}, {5, two_lines},
  };
  for (const Case& c : cases) {
    const std::string path = folder_.Path("t.txt");
    WriteTxt1x(path, c.num_mat, *x_);
    EXPECT_EQ(ReadBytes(path), c.bytes) << c.num_mat;
  }
}

TEST_F(WriteTxt1xTest, ReadsEachLineTransposed) {
  FillSquare(1, 3, 0);
  // The file already holds 5000 bytes, more than the table, so an exact match shows that the
  // writer truncates it.
  const std::string path = folder_.Write("t.txt", std::string(5000, 'x'));
  WriteTxt1x(path, 2, *x_);
  // [i>j] prints element [j][i], so [1>2] is 21, built from 10 * 2 + 1.
  EXPECT_EQ(ReadBytes(path),
            "           [1>1]           [1>2]           [1>3]"
            "           [2>1]           [2>2]           [2>3]"
            "           [3>1]           [3>2]           [3>3]\r\n"
            "  1.1000000E+001  2.1000000E+001  3.1000000E+001"
            "  1.2000000E+001  2.2000000E+001  3.2000000E+001"
            "  1.3000000E+001  2.3000000E+001  3.3000000E+001\r\n");
}

TEST_F(WriteTxt1xTest, ASixteenCharacterValueShiftsTheFieldsAfterIt) {
  Create1(2, 2, (*x_)[1]);
  (*x_)[1][1][1] = -1;
  (*x_)[1][2][1] = 9.99999999;
  (*x_)[1][1][2] = 0.5;
  (*x_)[1][2][2] = -1E-300;
  const std::string path = folder_.Path("t.txt");
  WriteTxt1x(path, 2, *x_);
  // 9.99999999 comes out as 1.00000000E+001, with an eighth zero, and its field has one leading
  // space instead of two; -1E-300 keeps its three-digit exponent within the usual width.
  EXPECT_EQ(ReadBytes(path), std::string(kHeader2x2) +
                                 " -1.0000000E+000  1.00000000E+001  5.0000000E-001 -1.0000000E-300\r\n");
}

TEST_F(WriteTxt1xTest, RaisesFileErrorWithTheReasonAfterClosingTheFile) {
  FillSquare(1, 2, 0);
  struct Case {
    std::string path;
    std::string message;
  };
  const std::string missing_folder = folder_.Path("no such folder/t-gPDC.txt");
  const Case cases[] = {
      {missing_folder, "can't create \"" + missing_folder + "\": No such file or directory"},
      {"/dev/full", "can't write \"/dev/full\": No space left on device"},
  };
  const int open_before = OpenFileCount();
  for (const Case& c : cases) {
    try {
      WriteTxt1x(c.path, 2, *x_);
      ADD_FAILURE() << c.path << " was written";
    } catch (const FileError& fault) {
      EXPECT_EQ(fault.what(), c.message);
    }
  }
  // The writer doesn't create a folder that is missing.
  EXPECT_FALSE(std::filesystem::exists(folder_.Path("no such folder")));
  // An unchanged count shows that each failure closed whatever it had opened.
  EXPECT_EQ(OpenFileCount(), open_before);
}

// A table large enough that its lines are formatted on other threads while
// the ones before them are written: the same bytes for any number of
// threads, each line that of its own matrix, and a failed write still the
// writer's FileError.
TEST(WriteTxt1x, WritesALargeTableInOrderOnAnyNumberOfThreads) {
  constexpr int32_t kLines = 300;
  constexpr int32_t kSeries = 16;
  auto x = std::make_unique<TMatMat>();
  for (int32_t t = 1; t <= kLines; ++t) {
    Create1(kSeries, kSeries, (*x)[t]);
    for (int32_t i = 1; i <= kSeries; ++i)
      for (int32_t j = 1; j <= kSeries; ++j) (*x)[t][i][j] = 1.0 / (t + 0.37 * i + 0.011 * j);
  }
  ScratchFolder folder;
  std::string one_thread;
  for (const int32_t threads : {1, 2, 3, 8}) {
    // The limit is process-wide, so it is put back at the end for the tests that follow.
    SetThreadLimit(threads);
    const std::string path = folder.Path(std::to_string(threads) + "-iCoh.txt");
    // A count of 2 * kLines gives kLines lines, by the halving shown above.
    WriteTxt1x(path, 2 * kLines, *x);
    const std::string bytes = ReadBytes(path);
    if (threads == 1) {
      one_thread = bytes;
      std::size_t line_start = bytes.find('\n') + 1;
      for (int32_t t = 1; t <= kLines; ++t) {
        // Line t starts with matrix t's element [1][1], which proves the lines were written in
        // matrix order.
        ASSERT_EQ(bytes.substr(line_start, 16), " " + ValueText((*x)[t][1][1])) << "line " << t;
        line_start = bytes.find('\n', line_start) + 1;
      }
      // After the last line the offset is the end of the file, so there are no extra lines.
      EXPECT_EQ(line_start, bytes.size());
    } else {
      EXPECT_TRUE(bytes == one_thread) << threads << " threads";
    }
    try {
      // Repeated on every thread count: a write that fails while lines are still being formatted
      // must still end in the writer's own FileError.
      WriteTxt1x("/dev/full", 2 * kLines, *x);
      ADD_FAILURE() << "/dev/full was written, " << threads << " threads";
    } catch (const FileError& fault) {
      EXPECT_STREQ(fault.what(), "can't write \"/dev/full\": No space left on device");
    }
  }
  SetThreadLimit(AvailableCores());
  // Frees all 300 matrices built above.
  Destroy3(kLines, *x);
}

}  // namespace
}  // namespace arflow
