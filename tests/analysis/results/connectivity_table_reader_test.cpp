/*
 * These tests cover the reader of fixed-width connectivity tables. Such a table has a CR LF header
 * of "[i>j]" pair labels, each right-aligned in a 16-character field, then one line per frequency
 * with a value field under each label. The tests check several things. The column under "[i>j]"
 * must come back as Value(line, i, j). Every value text the writer emits must read back, including
 * a widened 17-character field, signed infinities, Nan, denormals and negative zero. A damaged
 * table must be refused with a ResultFileError that gives the line and column and starts with the
 * path. The output of WriteTxt1x must read back as the writer's matrices, transposed.
 */
#include "analysis/results/connectivity_table_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "analysis/exact/connectivity_table_writer.h"
#include "analysis/results/result_file_lines.h"
#include "tests/scratch_folder.h"

namespace arflow {
namespace {

using testing_files::ScratchFolder;

// The header for NV = 2: 11 blanks plus a five-character label per field, in the order [1>1],
// [1>2], [2>1], [2>2].
const std::string kHeader2 = "           [1>1]           [1>2]           [2>1]           [2>2]\r\n";
const std::string kLine2 = "  0.0000000E+000  3.2000000E-002  1.2500000E-003  0.0000000E+000\r\n";

TEST(ReadConnectivityTable, ReadsColumnsAsInfluenceOfTheFirstSeriesOnTheSecond) {
  ScratchFolder dir;
  const std::string path = dir.Write(
      "s-iCoh.txt", kHeader2 + kLine2 + "  0.0000000E+000  5.0000000E-001  2.5000000E-001  0.0000000E+000\r\n");
  const ConnectivityTable table = ReadConnectivityTable(path);
  ASSERT_EQ(table.NV, 2);
  ASSERT_EQ(table.NumLines, 2);
  EXPECT_EQ(table.Value(1, 1, 2), 0.032);  // under "[1>2]": from series 1 to series 2
  EXPECT_EQ(table.Value(1, 2, 1), 0.00125);
  EXPECT_EQ(table.Value(2, 1, 2), 0.5);
  EXPECT_EQ(table.Value(2, 2, 1), 0.25);
  EXPECT_EQ(table.Value(2, 2, 2), 0.0);
  EXPECT_EQ(FrequencyOfIndex(1, table.NumLines), 0.0);
  EXPECT_EQ(FrequencyOfIndex(2, table.NumLines), 0.25);
}

TEST(ReadConnectivityTable, ReadsEveryFormOfTheValueText) {
  ScratchFolder dir;
  // A 16-character value text makes its field 17 wide; the fields after it move one place right.
  const std::string lines =
      "  0.0000000E+000  1.00000000E+000  1.2500000E-003  0.0000000E+000\r\n"
      "            +Inf            -Inf             Nan -2.5000000E-007\r\n"
      "  4.9406565E-324  1.7976931E+308 -0.0000000E+000  1.2345679E+008\r\n";
  const std::string path = dir.Write("s-gPDC.txt", kHeader2 + lines);
  const ConnectivityTable table = ReadConnectivityTable(path);
  ASSERT_EQ(table.NumLines, 3);
  EXPECT_EQ(table.Value(1, 1, 2), 1.0);
  EXPECT_EQ(table.Value(1, 2, 1), 0.00125);
  EXPECT_EQ(table.Value(2, 1, 1), std::numeric_limits<real>::infinity());
  EXPECT_EQ(table.Value(2, 1, 2), -std::numeric_limits<real>::infinity());
  EXPECT_TRUE(std::isnan(table.Value(2, 2, 1)));
  EXPECT_EQ(table.Value(2, 2, 2), -2.5e-7);
  // 4.9406565E-324 rounds to the smallest denormal double.
  EXPECT_EQ(table.Value(3, 1, 1), std::numeric_limits<real>::denorm_min());
  EXPECT_EQ(table.Value(3, 1, 2), 1.7976931e308);
  // "-0.0000000E+000" must give negative zero, which EXPECT_EQ against 0.0 could not tell from
  // positive zero, so signbit is tested instead.
  EXPECT_TRUE(std::signbit(table.Value(3, 2, 1)));
  // 1.2345679E+008 is exactly 123456790.
  EXPECT_EQ(table.Value(3, 2, 2), 123456790.0);
}

TEST(ReadConnectivityTable, ReadsAHeaderWithoutLinesAndASingleSeries) {
  ScratchFolder dir;
  // A header with no data lines is a valid table of zero lines, not an error.
  EXPECT_EQ(ReadConnectivityTable(dir.Write("a-iCoh.txt", kHeader2)).NumLines, 0);
  const ConnectivityTable one =
      ReadConnectivityTable(dir.Write("b-iCoh.txt", "           [1>1]\r\n  0.0000000E+000\r\n"));
  EXPECT_EQ(one.NV, 1);
  EXPECT_EQ(one.NumLines, 1);
}

TEST(ReadConnectivityTable, RefusesADamagedTableNamingTheLineAndColumn) {
  struct Case {
    const char* name;
    std::string text;
    int32_t line;
    int32_t column;
    const char* message;
  };
  const Case cases[] = {
      {"empty file", "", 0, 0, "the file is empty"},
      {"missing value", kHeader2 + "  0.0000000E+000  3.2000000E-002  1.2500000E-003\r\n", 2, 49,
       "value 4 of 4, under \"[2>2]\", is missing"},
      {"letter in the exponent", kHeader2 + "  0.0000000E+000  3.2000000E-0x2  1.2500000E-003  0.0000000E+000\r\n", 2,
       31, "expected a digit of the three-digit exponent, found \"x\""},
      {"letter in the mantissa", kHeader2 + "  0.0000000E+000  3.20a0000E-002  1.2500000E-003  0.0000000E+000\r\n", 2,
       23, "expected a digit, found \"a\""},
      {"wrong label", "           [1>1]           [1>3]           [2>1]           [2>2]\r\n" + kLine2, 1, 28,
       "expected the pair label \"[1>2]\", found \"[1>3]\""},
      {"label out of alignment", "          [1>1]           [1>2]           [2>1]           [2>2]\r\n" + kLine2, 1, 11,
       "expected 11 blanks before \"[1>1]\""},
      {"labels not a square", "           [1>1]           [1>2]           [2>1]\r\n", 1, 0, "holds 3 pair labels"},
      {"no header", kLine2 + kLine2, 1, 3, "expected a pair label such as \"[1>2]\", found \"0\""},
      {"one value too many",
       kHeader2 + "  0.0000000E+000  3.2000000E-002  1.2500000E-003  0.0000000E+000  1.0000000E+000\r\n", 2, 65,
       "goes on after the 4 values"},
      {"fields run together", kHeader2 + "  0.0000000E+000  3.2000000E-002 1.2500000E-003  0.0000000E+000\r\n", 2, 34,
       "expected a blank or \"-\" for the sign of a value, found \"1\""},
      {"nine digits that aren't a carry",
       kHeader2 + "  0.0000000E+000  2.00000000E+000  1.2500000E-003  0.0000000E+000\r\n", 2, 19,
       "only ever 1.00000000"},
      {"exponent beyond doubles", kHeader2 + "  0.0000000E+000  1.0000000E+999  1.2500000E-003  0.0000000E+000\r\n", 2,
       18, "outside the range of doubles"},
      {"infinity without its sign", kHeader2 + "  0.0000000E+000             Inf  1.2500000E-003  0.0000000E+000\r\n",
       2, 30, "\"+Inf\", \"-Inf\" or \"Nan\""},
      {"empty line after the data", kHeader2 + kLine2 + "\r\n", 3, 1, "value 1 of 4, under \"[1>1]\", is missing"},
      {"LF alone", kHeader2 + "  0.0000000E+000  3.2000000E-002  1.2500000E-003  0.0000000E+000\n", 2, 65, "LF alone"},
      {"no line end after the last line", kHeader2 + "  0.0000000E+000  3.2000000E-002  1.2500000E-003  0.0000000E+000",
       2, 65, "doesn't end with CR LF"},
      {"CR inside a line", kHeader2 + "  0.0000000E+000  3.2000000E-002\r  1.2500000E-003  0.0000000E+000\r\n", 2, 33,
       "found CR"},
  };
  ScratchFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same file, so every message must start with this one path.
    const std::string path = dir.Write("t-iCoh.txt", c.text);
    try {
      ReadConnectivityTable(path);
      ADD_FAILURE() << "accepted";
    } catch (const ResultFileError& e) {
      EXPECT_EQ(e.line(), c.line);
      EXPECT_EQ(e.column(), c.column);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // rfind(path, 0) == 0 holds only when what() begins with the path.
      EXPECT_EQ(std::string(e.what()).rfind(path, 0), 0u) << e.what();
    }
  }
}

TEST(ReadConnectivityTable, NamesAFileThatCantBeOpenedOrIsAFolder) {
  ScratchFolder dir;
  const std::string path = dir.Path("missing-iCoh.txt");
  try {
    ReadConnectivityTable(path);
    FAIL() << "accepted";
  } catch (const ResultFileError& e) {
    // The whole message is compared, including the system's error text after the last colon.
    EXPECT_EQ(std::string(e.what()), path + ": can't open the file: No such file or directory");
  }
  // A folder is created at the same path, so the second read meets a folder instead of a missing
  // file.
  std::filesystem::create_directory(path);
  try {
    ReadConnectivityTable(path);
    FAIL() << "accepted a folder";
  } catch (const ResultFileError& e) {
    EXPECT_EQ(std::string(e.what()), path + ": is a folder, not a file");
  }
}

}  // namespace
}  // namespace arflow

namespace arflow {
namespace {

// A value of at most five significant digits, the quotient of two exact
// integers: its text reads back as the same double.
real ShortValue(int32_t T, int32_t i, int32_t j) { return (i * 1000 + j * 100 + T) / 1000.0 * (i == j ? -1 : 1); }

// Two sizes, NV 2 and NV 7. With NV 7 the widened field sits in the middle of a line, with more
// fields after it.
TEST(ReadConnectivityTable, ReadsBackWhatTheWriterWrote) {
  for (const int32_t nv : {2, 7}) {
    SCOPED_TRACE(testing::Message() << "NV " << nv);
    const int32_t nfreqs = 8;
    TMatMat x;
    for (int32_t T = 1; T <= nfreqs; ++T) {
      Create1(nv, nv, x[T]);
      for (int32_t i = 1; i <= nv; ++i)
        for (int32_t j = 1; j <= nv; ++j) x[T][i][j] = ShortValue(T, i, j);
    }
    x[2][nv][1] = 9.99999999;  // written as the 16 characters " 1.00000000E+001"
    ScratchFolder dir;
    const std::string path = dir.Path("s-iCoh.txt");
    WriteTxt1x(path, nfreqs, x);
    const ConnectivityTable table = ReadConnectivityTable(path);
    ASSERT_EQ(table.NV, nv);
    // The writer was given 8 frequency matrices but the table holds nfreqs / 2 lines, so only T
    // from 1 to 4 is compared.
    ASSERT_EQ(table.NumLines, nfreqs / 2);
    for (int32_t T = 1; T <= nfreqs / 2; ++T) {
      for (int32_t i = 1; i <= nv; ++i) {
        for (int32_t j = 1; j <= nv; ++j) {
          if (T == 2 && i == nv && j == 1) continue;
          // The writer's element [i][j] is the influence of series j on series i, so it is found
          // under "[j>i]", that is, Value(T, j, i).
          ASSERT_EQ(table.Value(T, j, i), ShortValue(T, i, j)) << "T " << T << ", [" << i << "][" << j << "]";
        }
      }
    }
    // Element [nv][1], the influence of series 1 on series nv, in the 17-character field.
    EXPECT_EQ(table.Value(2, 1, nv), 10.0);
    // This field comes after the 17-character one, so reading it proves the widened field moved
    // the following fields one place right and did not shift the parse.
    EXPECT_EQ(table.Value(2, 2, 1), ShortValue(2, 1, 2)) << "the fields after the wide one";
    // Frees the matrices that Create1 made.
    Destroy3(nfreqs, x);
  }
}

}  // namespace
}  // namespace arflow
