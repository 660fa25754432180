/*
 * Tests ReadTxt1, which fills a 1-based Matrix of NR rows by NC columns from a text file of
 * numbers separated by blanks, and SampleRowReader, which reads the same kind of file a few rows
 * at a time. The cases cover the number forms accepted and their exact rounding, and every token
 * that is refused, with the message put in *why. They also cover CR LF, LF and CR line ends, rows
 * spread over lines, Ctrl-Z as an end, failures to open or read, overflow raised as a
 * FloatingPointFault, and tokens split across SampleScanner's buffer. After a refusal the matrix
 * is empty: NR is 0 and there is no storage.
 */
#include "toolkit/sample_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/scratch_folder.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/sample_scanner.h"

namespace arflow {
namespace {

using testing_files::OpenFileCount;
using testing_files::ScratchFolder;
using Rows = std::vector<std::vector<real>>;
using namespace std::string_literals;

// Copies rows 1 to NR and columns 1 to NC into nested vectors, so that a whole result can be
// compared in one EXPECT_EQ.
Rows RowsOf(const Matrix& x) {
  Rows rows;
  for (int32_t i = 1; i <= x.NR; ++i) {
    rows.emplace_back();
    for (int32_t j = 1; j <= x.NC; ++j) rows.back().push_back(x[i][j]);
  }
  return rows;
}

// Each Read writes its bytes to samples.txt in the fixture's scratch folder and hands that path to
// ReadTxt1, so several reads in one case reuse that name.
class ReadTxt1Test : public testing::Test {
 protected:
  // Reads NR x NC values from a file holding bytes; *why gets the refusal.
  bool Read(std::string_view bytes, int32_t nr, int32_t nc, Matrix& x, std::string* why = nullptr) {
    return ReadTxt1(nr, nc, folder_.Write("samples.txt", bytes), x, why);
  }

  ScratchFolder folder_;
};

TEST_F(ReadTxt1Test, ReadsEachNumberForm) {
  struct Case {
    std::string token;
    real value;
  };
  // Each expected value must match bit for bit: either the double nearest the literal, or a long
  // double quotient rounded to double where the reader is held to gathering the digits as an
  // integer and dividing by a power of ten.
  const Case cases[] = {
      {"7", 7},
      {"+7", 7},
      {"-7", -7},
      {"7.", 7},
      {".5", 0.5},
      {"-.5", -0.5},
      {"007", 7},
      {"1.5e3", 1500},
      {"1.5E+3", 1500},
      {"1e-3", 0.001},
      {"2.5E-03", 0.0025},
      {"1e308", 1e308},
      {"1e-400", 0},
      {"12345678901234567890", 12345678901234567890.0},
      // 19 digits, the most whose gathering is exact in 64 bits: the
      // quotient in long double, then rounded to double.
      {"1234567890123456789", 1234567890123456789.0},
      {"-0.1234567890123456789", static_cast<real>(-1234567890123456789.0L / 1e19L)},
      {"0.00000000000000000001", static_cast<real>(1.0L / 1e20L)},
      // Eight digits before and after the point.
      {"12345678.87654321", static_cast<real>(1234567887654321.0L / 1e8L)},
      {"-98765432.1e-3", static_cast<real>(-987654321.0L / 1e4L)},
      {"1e+0000000000000000000000000009", 1e9},
      // Longer than 255 bytes, and read whole: 5 x 10^-300 x 10^300.
      {"0."s.append(299, '0').append("5e300"), 5},
      // 10^300 gathered digit by digit is the power it is divided by.
      {"1"s.append(300, '0').append("e-300"), 1},
  };
  for (const Case& c : cases) {
    Matrix x;
    std::string why;
    // Every token is read as a 1 x 1 matrix with CR LF after it; on failure the token and the
    // reason are printed.
    ASSERT_TRUE(Read(c.token + "\r\n", 1, 1, x, &why)) << c.token << ": " << why;
    EXPECT_EQ(x[1][1], c.value) << c.token;
    Destroy1(x);
  }
  Matrix x;
  // The file's last token, with no line end after it.
  ASSERT_TRUE(Read("1 -2.5e-1", 1, 2, x));
  EXPECT_EQ(x[1][2], -0.25);
  Destroy1(x);
  // Tokens of seven to fifteen bytes, after a tab or a blank.
  ASSERT_TRUE(Read("0.12345678\t-9.87654321e-05 1234567 12345678\n", 1, 4, x));
  // 12345678.0L / 1e8L is the digits 12345678 gathered whole and divided by 10^8 in long double,
  // then rounded to double.
  EXPECT_EQ(x[1][1], static_cast<real>(12345678.0L / 1e8L));
  EXPECT_EQ(x[1][2], static_cast<real>(-987654321.0L / 1e13L));
  EXPECT_EQ(x[1][3], 1234567);
  EXPECT_EQ(x[1][4], 12345678);
  Destroy1(x);
  // The sign of zero is kept: "-0" gives negative zero and "0" positive zero.
  ASSERT_TRUE(Read("-0 0", 1, 2, x));
  EXPECT_TRUE(std::signbit(x[1][1]));
  EXPECT_FALSE(std::signbit(x[1][2]));
  Destroy1(x);
}

TEST_F(ReadTxt1Test, RefusesEveryOtherTokenAndSaysWhich) {
  struct Case {
    std::string bytes;
    const char* why;
  };
  // The token is quoted as found. Bytes outside printable ASCII appear as \xHH and a quote as \".
  // Tokens over 32 bytes are cut to 32 plus "..." and their length. A comma and a leading UTF-8
  // byte-order mark each add a hint.
  const Case cases[] = {
      {".", R"(line 1: "." is not a number)"},
      {"+", R"(line 1: "+" is not a number)"},
      {"-", R"(line 1: "-" is not a number)"},
      {"1e", R"(line 1: "1e" is not a number)"},
      {"1e+", R"(line 1: "1e+" is not a number)"},
      {"e5", R"(line 1: "e5" is not a number)"},
      {"1.2.3", R"(line 1: "1.2.3" is not a number)"},
      {"1d3", R"(line 1: "1d3" is not a number)"},
      {"1,5", R"(line 1: "1,5" is not a number (values are separated by blanks; for CSV files use .csv))"},
      {"1;2", R"(line 1: "1;2" is not a number)"},
      {"0x1A", R"(line 1: "0x1A" is not a number)"},
      {"$1A", R"(line 1: "$1A" is not a number)"},
      {"inf", R"(line 1: "inf" is not a number)"},
      {"nan", R"(line 1: "nan" is not a number)"},
      {"1.5f", R"(line 1: "1.5f" is not a number)"},
      {"+-1", R"(line 1: "+-1" is not a number)"},
      {"\"1\"", R"(line 1: "\"1\"" is not a number)"},
      {"1\xC2\xA0", R"(line 1: "1\xC2\xA0" is not a number)"},
      {"1\x7F", R"(line 1: "1\x7F" is not a number)"},
      {"12345678\xC2\xA0", R"(line 1: "12345678\xC2\xA0" is not a number)"},
      {"1234567.\xC2\xB5V", R"(line 1: "1234567.\xC2\xB5V" is not a number)"},
      {"\xEF\xBB\xBF" "1 2\r\n",
       R"(line 1: "\xEF\xBB\xBF1" is not a number (the file begins with a UTF-8 byte-order mark))"},
      {"ch1 ch2\r\n1 2\r\n", R"(line 1: "ch1" is not a number)"},
      {"1 2\r\n\r\n3 x\r\n", R"(line 3: "x" is not a number)"},
      {"1 2\n3 4\n5 ?\n", R"(line 3: "?" is not a number)"},
      {"1 2\r3 4\r5 ?\r", R"(line 3: "?" is not a number)"},
      {std::string(300, 'a'), R"(line 1: "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa..." (300 bytes) is not a number)"},
  };
  for (const Case& c : cases) {
    Matrix x;
    std::string why;
    // Every case asks for 3 x 2 values, so reading stops at the first bad token, and the line
    // count treats CR LF, LF or CR alike as one line end.
    EXPECT_FALSE(Read(c.bytes, 3, 2, x, &why)) << c.bytes;
    EXPECT_EQ(why, c.why) << c.bytes;
    // A refusal leaves no partial matrix: NR is 0 and M is null.
    EXPECT_EQ(x.NR, 0) << c.bytes;
    EXPECT_FALSE(x.M) << c.bytes;
  }
}

TEST_F(ReadTxt1Test, ReadsEachLayout) {
  struct Case {
    const char* name;
    std::string bytes;
    int32_t nr, nc;
    Rows rows;
  };
  const Rows one_to_six = {{1, 2}, {3, 4}, {5, 6}};
  // Blanks, tabs and control bytes such as NUL, form feed or 0x1F separate values. Once a row is
  // complete, the rest of its line is skipped, text included, but a short line lets the row go on
  // to the next. Lines after the NR-th row are never read, and Ctrl-Z there does no harm.
  const Case cases[] = {
      {"CR LF", "1 2\r\n3 4\r\n5 6\r\n", 3, 2, one_to_six},
      {"no final line end", "1 2\r\n3 4\r\n5 6", 3, 2, one_to_six},
      {"Ctrl-Z after the last line", "1 2\r\n3 4\r\n5 6\r\n\x1A", 3, 2, one_to_six},
      {"LF only", "1 2\n3 4\n5 6\n", 3, 2, one_to_six},
      {"CR only", "1 2\r3 4\r5 6\r", 3, 2, one_to_six},
      {"blank lines", "\r\n\r\n1 2\r\n\r\n\n\r3 4\r\n   \r\n5 6\r\n\r\n", 3, 2, one_to_six},
      {"tabs and spaces", "\t1\t \t2  \r\n  3    4\t\r\n5\t6", 3, 2, one_to_six},
      {"control bytes", "1\0" "2\f\r\n3\v4\x1F\r\n5\x01 6"s, 3, 2, one_to_six},
      {"more values than columns", "1 2 3\r\n4 5 6\r\n", 2, 2, {{1, 2}, {4, 5}}},
      {"a row over several lines", "1\r\n2 3\r\n4 5\r\n", 2, 2, {{1, 2}, {4, 5}}},
      {"a row over lines ending CR", "1\r2 3\r4 5\r", 2, 2, {{1, 2}, {4, 5}}},
      {"text after the values", "1 2 first, 3\r\n3 4 x;y\r\n5 6 ?\r\n", 3, 2, one_to_six},
      {"more rows than asked", "1 2\r\n3 4\r\n5 6\r\nx\r\n", 2, 2, {{1, 2}, {3, 4}}},
      {"Ctrl-Z after the rows asked", "1 2\r\n\x1A" "3 4", 1, 2, {{1, 2}}},
      {"a row of no columns", "x\r\n7\r\n", 1, 0, {{}}},
  };
  for (const Case& c : cases) {
    Matrix x;
    std::string why;
    ASSERT_TRUE(Read(c.bytes, c.nr, c.nc, x, &why)) << c.name << ": " << why;
    EXPECT_EQ(RowsOf(x), c.rows) << c.name;
    Destroy1(x);
  }
}

// A missing last value is never read as 0, however the file ends.
TEST_F(ReadTxt1Test, RefusesDataThatEndsBeforeTheLastValue) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* why;
  };
  const Case cases[] = {
      {"empty file", "", "line 1: the file ends before row 1, column 1"},
      {"a line end only", "\r\n", "line 1: the file ends before row 1, column 1"},
      {"last value missing, CR LF", "1 2\r\n3 4\r\n5\r\n", "line 3: the file ends before row 3, column 2"},
      {"last value missing, LF", "1 2\n3 4\n5\n", "line 3: the file ends before row 3, column 2"},
      {"last value missing, CR", "1 2\r3 4\r5\r", "line 3: the file ends before row 3, column 2"},
      {"last value missing, blanks", "1 2\r\n3 4\r\n5  \t ", "line 3: the file ends before row 3, column 2"},
      {"last value missing, no end", "1 2\r\n3 4\r\n5", "line 3: the file ends before row 3, column 2"},
      {"last line missing", "1 2\r\n3 4\r\n", "line 2: the file ends before row 3, column 1"},
      {"two values missing", "1 2\r\n3 4\r\n\r\n\r\n", "line 4: the file ends before row 3, column 1"},
      {"Ctrl-Z in the middle", "1 2\r\n3\x1A 4\r\n5 6\r\n",
       "line 2: a Ctrl-Z byte (26) ends the data before row 2, column 2"},
      {"Ctrl-Z glued to a value", "1 2\r\n3 4\x1A\r\n5 6\r\n",
       "line 2: a Ctrl-Z byte (26) ends the data before row 3, column 1"},
  };
  for (const Case& c : cases) {
    Matrix x;
    std::string why;
    EXPECT_FALSE(Read(c.bytes, 3, 2, x, &why)) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
    EXPECT_EQ(x.NR, 0) << c.name;
    EXPECT_FALSE(x.M) << c.name;
  }
}

TEST_F(ReadTxt1Test, NoRowsReadsNothingAndKeepsTheEmptyMatrix) {
  Matrix x;
  // With 0 rows nothing is read, not even the text line. x stays empty with NC 0, though 5 columns
  // were asked.
  EXPECT_TRUE(Read("ch1\r\n", 0, 5, x));
  EXPECT_EQ(x.NR, 0);
  EXPECT_EQ(x.NC, 0);
  EXPECT_FALSE(x.M);
}

TEST_F(ReadTxt1Test, SaysWhyAFileCannotBeOpenedOrRead) {
  struct Case {
    std::string path;
    std::string why;
  };
  const std::string missing = folder_.Path("missing.txt");
  const std::string folder = folder_.Path("");
  // The path goes on past a NUL byte; it is refused with EINVAL's text rather than opening "a",
  // the name before the NUL.
  const std::string with_nul = folder_.Write("a", "1 2\r\n") + std::string(1, '\0') + "b";
  const Case cases[] = {
      {missing, "can't open \"" + missing + "\": No such file or directory"},
      {folder, "can't open \"" + folder + "\": Is a directory"},
      {with_nul, "can't open \"" + with_nul + "\": Invalid argument"},
      // Its first page is not mapped, so reading it fails.
      {"/proc/self/mem", "can't read \"/proc/self/mem\": Input/output error"},
  };
  for (const Case& c : cases) {
    Matrix x;
    std::string why;
    EXPECT_FALSE(ReadTxt1(1, 2, c.path, x, &why)) << c.path;
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(x.NR, 0) << c.path;
    EXPECT_FALSE(x.M) << c.path;
  }
  Matrix x;
  EXPECT_FALSE(ReadTxt1(1, 2, missing, x));  // why is optional
}

TEST_F(ReadTxt1Test, OpensTheWholeOfALongPath) {
  // The name is 200 + 1 + 100 + 4 = 305 bytes, so the full path is over 300 bytes and must reach
  // open without being cut.
  const std::string name = std::string(200, 'd') + "/" + std::string(100, 'f') + ".txt";
  std::filesystem::create_directory(folder_.Path(std::string(200, 'd')));
  const std::string path = folder_.Write(name, "1 2\r\n");
  ASSERT_GT(path.size(), 300u);
  Matrix x;
  std::string why;
  EXPECT_TRUE(ReadTxt1(1, 2, path, x, &why)) << why;
  EXPECT_EQ(RowsOf(x), (Rows{{1, 2}}));
  Destroy1(x);
}

TEST_F(ReadTxt1Test, OverflowTravelsOnAfterTheFileIsClosed) {
  const char* const tokens[] = {
      "1e309", "-1e309", "2e308",
      // Decimal scales of 9863 and more, whatever the mantissa and the sign.
      "0e9999", "1e-9999", "0e9863", "0.0e-9863", "1e9862",
      // Exponents beyond 32 bits saturate instead of wrapping to 1 or 0.
      "1e4294967297", "0e4294967296", "1e-4294967297", "1e99999999999999999999",
  };
  for (const char* token : tokens) {
    // Taken anew for each token, so the file must be closed even though the read ends by an
    // exception.
    const int open_before = OpenFileCount();
    Matrix x;
    try {
      // The overflowing token sits between two good values, and Read must throw rather than
      // return.
      Read(std::string("1 ") + token + " 3\r\n", 1, 3, x);
      ADD_FAILURE() << token << " was read";
    } catch (const FloatingPointFault& fault) {
      EXPECT_EQ(fault.kind(), FloatingPointFaultKind::kOverflow) << token;
      EXPECT_STREQ(fault.what(), "Floating point overflow");
    }
    EXPECT_EQ(OpenFileCount(), open_before) << token;
    // Unlike a refusal, an overflow keeps the matrix with the values read before it, so x still
    // has its row and the 1 and must be freed.
    EXPECT_EQ(x.NR, 1) << token;
    EXPECT_EQ(x[1][1], 1) << token;
    Destroy1(x);
  }
  // Just inside: scales of 9862 with a zero mantissa or downward give 0.
  for (const char* token : {"0e9862", "1e-9862", "-0.0e-9861"}) {
    Matrix x;
    EXPECT_TRUE(Read(token, 1, 1, x)) << token;
    // These scales are at the limit, so the result is 0 without a fault.
    EXPECT_EQ(x[1][1], 0) << token;
    Destroy1(x);
  }
}

TEST_F(ReadTxt1Test, ClosesTheFileWhateverTheOutcome) {
  const int open_before = OpenFileCount();
  Matrix x;
  EXPECT_TRUE(Read("1 2\r\n", 1, 2, x));
  Destroy1(x);
  // Both a bad token and a file that ends too early must close the file too.
  EXPECT_FALSE(Read("1 x\r\n", 1, 2, x));
  EXPECT_FALSE(Read("1\r\n", 1, 2, x));
  EXPECT_EQ(OpenFileCount(), open_before);
}

TEST_F(ReadTxt1Test, StreamsAFileOfManyBufferfuls) {
  constexpr int32_t kRows = 100000;
  std::string bytes;
  // Row i holds i.25 and -ie-2, for example 7.25 and -7e-2, which makes each value easy to check.
  for (int32_t i = 1; i <= kRows; ++i) bytes += std::to_string(i) + ".25 -" + std::to_string(i) + "e-2\r\n";
  // The file must span more than four bufferfuls, so refilling the buffer is exercised several
  // times.
  ASSERT_GT(bytes.size(), 4 * SampleScanner::kBufferSize);
  Matrix x;
  ASSERT_TRUE(Read(bytes, kRows, 2, x));
  for (int32_t i = 1; i <= kRows; ++i) {
    // i + 0.25 is exact in double for every i up to 100000.
    ASSERT_EQ(x[i][1], i + 0.25) << i;
    // -i / 100 is one division of exact operands: the nearest double.
    ASSERT_EQ(x[i][2], -static_cast<real>(i) / 100) << i;
  }
  Destroy1(x);
}

// Every byte of a line end, a value and a refused token in turn falls on
// the first byte of a new bufferful.
TEST_F(ReadTxt1Test, ReadsAcrossTheEndOfABufferful) {
  const std::string token(40, 'y');
  const std::string tail = "\r\n-2.5e1\r\n" + token + "\r\n";
  for (std::size_t shift = 0; shift <= tail.size(); ++shift) {
    // The first line is "1 #...#" and CR LF; its remark fills the buffer.
    const std::size_t first_line = SampleScanner::kBufferSize - tail.size() + shift;
    // The bytes before the tail number first_line, so the tail begins at kBufferSize - tail.size()
    // + shift. At shift 0 it ends the first bufferful exactly; at tail.size() it begins the
    // second.
    const std::string bytes = "1 " + std::string(first_line - 2, '#') + tail;
    Matrix x;
    std::string why;
    ASSERT_TRUE(Read(bytes, 2, 1, x, &why)) << shift << ": " << why;
    EXPECT_EQ(RowsOf(x), (Rows{{1}, {-25}})) << shift;
    Destroy1(x);
    EXPECT_FALSE(Read(bytes, 3, 1, x, &why)) << shift;
    // The 40-byte token is cut to its first 32 bytes in the message, followed by its length.
    EXPECT_EQ(why, "line 3: \"" + token.substr(0, 32) + "...\" (40 bytes) is not a number") << shift;
  }
}

// Rows read a piece at a time are those of ReadTxt1, a row may run over
// lines across the pieces, and a refusal counts rows from the file's first.
TEST_F(ReadTxt1Test, RowsReadPieceByPieceAreThoseOfOneRead) {
  const std::string path = folder_.Write("samples.txt", "1 2 remark\r\n3\r\n4\r\n5 6\n7 8\n9\n");
  // reader keeps its place in the file between calls and reads rows of 2 columns.
  SampleRowReader reader(path, 2);
  Matrix x;
  ASSERT_TRUE(reader.ReadRows(1, x));
  EXPECT_EQ(RowsOf(x), (Rows{{1, 2}}));
  Destroy1(x);
  ASSERT_TRUE(reader.ReadRows(3, x));
  EXPECT_EQ(RowsOf(x), (Rows{{3, 4}, {5, 6}, {7, 8}}));
  Destroy1(x);
  std::string why;
  EXPECT_FALSE(reader.ReadRows(1, x, &why));
  EXPECT_EQ(why, "line 6: the file ends before row 5, column 2");
  EXPECT_FALSE(x.M);
  // Once it has failed, the reader fails again with the same reason.
  EXPECT_FALSE(reader.ReadRows(1, x, &why));
  EXPECT_EQ(why, "line 6: the file ends before row 5, column 2");

  // An unopenable path is reported by ReadRows, not by the constructor.
  SampleRowReader missing(folder_.Path("none.txt"), 2);
  EXPECT_FALSE(missing.ReadRows(1, x, &why));
  EXPECT_NE(why.find("can't open"), std::string::npos) << why;
}

}  // namespace
}  // namespace arflow
