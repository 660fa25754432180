// A sample file read or counted in pieces on several threads, whole or a
// few rows at a time, gives what one pass over it gives: the same values to
// the bit, the same result and the same message, whatever the pieces' size,
// so wherever the cuts fall.

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "analysis/exact/value_count.h"
#include "tests/scratch_folder.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/parallel_for.h"
#include "toolkit/sample_reader.h"

namespace arflow {
namespace {

using testing_files::OpenFileCount;
using testing_files::ScratchFolder;

// What a read gives, in a form that compares every bit.
struct ReadOutcome {
  bool read = false;
  std::string why;
  std::string fault;
  int32_t rows = 0;
  std::vector<uint64_t> bits;
  bool operator==(const ReadOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ReadOutcome& o) {
  return out << (o.read ? "read" : "refused") << " [" << o.why << "] fault [" << o.fault << "] rows " << o.rows
             << " values " << o.bits.size();
}

template <typename Read>
ReadOutcome OutcomeOf(Read read) {
  ReadOutcome outcome;
  Matrix x;
  ClearFloatingPointFaults();
  try {
    outcome.read = read(x, &outcome.why);
    outcome.rows = x.NR;
    // A read that succeeded defines every value.
    if (outcome.read) {
      for (int32_t i = 1; i <= x.NR; ++i) {
        for (int32_t j = 1; j <= x.NC; ++j) {
          outcome.bits.push_back(std::bit_cast<uint64_t>(x[i][j]));
        }
      }
    }
  } catch (const FloatingPointFault& fault) {
    outcome.fault = fault.what();
    outcome.rows = x.NR;
    // The values before the overflow are in place.
    if (x.NR > 0) outcome.bits.push_back(std::bit_cast<uint64_t>(x[1][1]));
  }
  Destroy1(x);
  return outcome;
}

struct CountOutcome {
  int32_t values = 0;
  bool stopped_at_text = false;
  int64_t line = 0;
  std::string where;
  bool token_has_comma = false;
  std::string fault;
  bool operator==(const CountOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CountOutcome& o) {
  return out << o.values << " values, line " << o.line << " [" << o.where << "] fault [" << o.fault << "]";
}

template <typename Count>
CountOutcome CountOutcomeOf(Count count) {
  CountOutcome outcome;
  ClearFloatingPointFaults();
  try {
    const ValueCount c = count();
    outcome = {c.values, c.stopped_at_text, c.line, c.where, c.token_has_comma, ""};
  } catch (const FloatingPointFault& fault) {
    outcome.fault = fault.what();
  }
  return outcome;
}

// A file's rows read by a PiecedRowReader `chunk` rows at a time into one
// matrix, as ReadTxt1 would give them all: released at a refusal, in place
// up to an overflow.
bool ReadInChunks(int32_t nr, int32_t nc, const std::string& path, const PieceLayout& layout, int32_t chunk,
                  Matrix& x, std::string* why) {
  PiecedRowReader reader(path, nc, nr, layout);
  Create1(nr, nc, x);
  for (int32_t first = 1; first <= nr; first += chunk) {
    const int32_t count = std::min(chunk, nr - first + 1);
    Matrix rows;
    const auto copy = [&] {
      for (int32_t i = 1; i <= rows.NR; ++i)
        for (int32_t j = 1; j <= nc; ++j) x[first + i - 1][j] = rows[i][j];
    };
    try {
      if (!reader.ReadRows(count, rows, why)) {
        Destroy1(x);
        return false;
      }
    } catch (const FloatingPointFault&) {
      copy();
      throw;
    }
    copy();
    Destroy1(rows);
  }
  return true;
}

class ReadInPiecesTest : public testing::Test {
 protected:
  ~ReadInPiecesTest() override { SetThreadLimit(AvailableCores()); }

  // Compares the pieces with one pass for every piece size up to the file's
  // length and one beyond, on 2 and 3 threads.
  void ExpectSameAsOnePass(const std::string& name, const std::string& bytes, int32_t nr, int32_t nc) {
    const std::string path = folder_.Write("samples.txt", bytes);
    SetThreadLimit(1);
    const ReadOutcome one_pass = OutcomeOf([&](Matrix& x, std::string* why) {
      return ReadTxt1(nr, nc, path, x, why);
    });
    const CountOutcome counted = CountOutcomeOf([&] { return CountValues(path); });
    SetThreadLimit(AvailableCores());
    for (const int32_t threads : {2, 3}) {
      for (std::size_t piece = 1; piece <= bytes.size() + 1; ++piece) {
        const PieceLayout layout{piece, threads};
        const ReadOutcome pieces = OutcomeOf([&](Matrix& x, std::string* why) {
          return ReadTxt1InPieces(nr, nc, path, x, why, layout);
        });
        ASSERT_EQ(pieces, one_pass) << name << ", pieces of " << piece << " bytes on " << threads << " threads";
        for (const int32_t chunk : {1, 2}) {
          const ReadOutcome chunks = OutcomeOf([&](Matrix& x, std::string* why) {
            return ReadInChunks(nr, nc, path, layout, chunk, x, why);
          });
          ASSERT_EQ(chunks, one_pass) << name << ", " << chunk << " rows at a time in pieces of " << piece
                                      << " bytes on " << threads << " threads";
        }
        const CountOutcome count = CountOutcomeOf([&] { return CountValuesInPieces(path, layout); });
        ASSERT_EQ(count, counted) << name << ", pieces of " << piece << " bytes on " << threads << " threads";
        ExpectRowsOfTheCount(path, nc, counted, layout, name);
      }
    }
  }

  // The rows that a count gives from its own pass, where it gives them, are
  // those that ReadTxt1 then reads in one pass.
  void ExpectRowsOfTheCount(const std::string& path, int32_t nc, const CountOutcome& counted,
                            const PieceLayout& layout, const std::string& name) {
    Matrix rows;
    const CountOutcome count = CountOutcomeOf([&] { return CountValuesAndRowsInPieces(path, nc, rows, layout); });
    ASSERT_EQ(count, counted) << name << ", pieces of " << layout.piece_bytes << " bytes, with rows";
    if (rows.NR == 0) return;
    ++counts_with_rows_;
    const int32_t nt = counted.values / nc;
    ASSERT_EQ(rows.NR, nt) << name;
    ASSERT_EQ(rows.NC, nc) << name;
    SetThreadLimit(1);
    const ReadOutcome read = OutcomeOf([&](Matrix& x, std::string* why) { return ReadTxt1(nt, nc, path, x, why); });
    SetThreadLimit(AvailableCores());
    ASSERT_TRUE(read.read) << name << ": " << read.why;
    for (int32_t i = 1; i <= nt; ++i) {
      for (int32_t j = 1; j <= nc; ++j) {
        ASSERT_EQ(std::bit_cast<uint64_t>(rows[i][j]), read.bits[static_cast<std::size_t>((i - 1) * nc + j - 1)])
            << name << ", row " << i << ", column " << j;
      }
    }
    Destroy1(rows);
  }

  int counts_with_rows_ = 0;

  ScratchFolder folder_;
};

TEST_F(ReadInPiecesTest, GivesWhatOnePassGivesForEachLayoutAndStop) {
  struct Case {
    const char* name;
    std::string bytes;
    int32_t nr;
    int32_t nc;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"a row per line, CR LF", "1 2\r\n3 4\r\n5 6\r\n", 3, 2},
      {"LF only, no last line end", "1.5 -2\n3e2 .25\n-.5 7.", 3, 2},
      {"CR only", "1 2\r3 4\r5 6\r", 3, 2},
      {"mixed line ends and blank lines", "\r\n\n1 2\r\r\n3\t4\n\r5  6\r\n\r\n", 3, 2},
      {"rows that run over lines", "1\r\n2 3\r\n4\r\n\r\n5 6\r\n7 8\r\n", 3, 2},
      {"remarks after the values", "1 2 ch1 ch2\r\n3 4 # x,y\r\n5 6 7 8 9\r\n", 3, 2},
      {"more rows than asked", "1 2\r\n3 4\r\n5 6\r\n7 x\r\n", 2, 2},
      {"a header line", "ch1 ch2\r\n1 2\r\n", 1, 2},
      {"a byte-order mark", "\xEF\xBB\xBF" "1 2\r\n", 1, 2},
      {"text in the middle", "1 2\r\n3 4\r\n5 6,5\r\n7 8\r\n", 4, 2},
      {"a long refused token", "1 2\r\n3 " + std::string(40, 'y') + "\r\n", 2, 2},
      // Longer than eight windows of the smallest pieces: read in one pass.
      {"a token of many digits", "1 2\r\n3 0." + std::string(150, '0') + "1e151\r\n5 6\r\n", 3, 2},
      {"the data ends early", "1 2\r\n3 4\r\n5\r\n", 3, 2},
      {"the data ends in blanks", "1 2\r\n3 4\r\n5 \r\n  \r\n", 3, 2},
      {"a Ctrl-Z ends the data", "1 2\r\n3 4\r\n\x1A" "5 6\r\n", 3, 2},
      {"a Ctrl-Z after the rows", "1 2\r\n3 4\x1A\r\n", 2, 2},
      {"NUL and form feed as blanks", "1\0" "2\f\r\n3 4\r\n"s, 2, 2},
      {"an overflow", "1 2\r\n3 1e309\r\n5 6\r\n", 3, 2},
      {"an overflow after the rows", "1 2\r\n3 4\r\n5 1e309\r\n", 2, 2},
      {"an overflow in a remark is skipped", "1 2 1e309\r\n3 4\r\n", 2, 2},
      {"an empty file", "", 1, 2},
      {"line ends only", "\r\n\r\n\r\n", 1, 2},
      {"one column", "1\r\n2\r\n3\r\n", 3, 1},
  };
  for (const Case& c : cases) ExpectSameAsOnePass(c.name, c.bytes, c.nr, c.nc);
  EXPECT_GT(counts_with_rows_, 0);
}

// One pass gives the count and the rows of a file of whole lines, and none
// where the lines don't each hold a row, as there ReadTxt1 reads other values.
TEST_F(ReadInPiecesTest, ACountGivesItsRowsOnlyWhereEachLineHoldsOne) {
  struct Case {
    const char* name;
    std::string bytes;
    int32_t rows;  // -1: none
  };
  const Case cases[] = {
      {"whole lines", "1 2\r\n3 4\r\n\r\n5 6\r\n", 3},
      {"a last line short of a row", "1 2\r\n3 4\r\n5", 2},
      {"a remark after the last row", "1 2\r\n3 4 # end\r\n5 6\r\n", 2},
      {"a line of more values", "1 2\r\n3 4 9\r\n5 6\r\n", -1},
      {"a row over two lines", "1 2\r\n3\r\n4\r\n5 6\r\n", -1},
  };
  const PieceLayout layout{8, 2};
  for (const Case& c : cases) {
    const std::string path = folder_.Write("rows.txt", c.bytes);
    Matrix rows;
    CountValuesAndRowsInPieces(path, 2, rows, layout);
    EXPECT_EQ(rows.NR, c.rows < 0 ? 0 : c.rows) << c.name;
    Destroy1(rows);
  }
}

// A file smaller than a piece gives its rows from the count too, on the
// calling thread: those that ReadTxt1 reads, or none where they span lines.
TEST_F(ReadInPiecesTest, ASmallFileGivesItsRowsFromTheCount) {
  std::string whole_lines, split_rows;
  for (int32_t t = 0; t < 200; ++t) {
    const std::string a = std::to_string(t) + ".25", b = "-" + std::to_string(3 * t) + "e-3", c = "7";
    whole_lines += a + " " + b + "\t" + c + "\r\n";
    split_rows += a + " " + b + "\n" + c + "\n";
  }
  const std::string path = folder_.Write("small.txt", whole_lines);
  Matrix counted;
  const ValueCount count = CountValuesAndRows(path, 3, counted);
  EXPECT_EQ(count.values, 600);
  Matrix read;
  ASSERT_TRUE(ReadTxt1(200, 3, path, read));
  ASSERT_EQ(counted.NR, 200);
  for (int32_t i = 1; i <= 200; ++i)
    for (int32_t j = 1; j <= 3; ++j) EXPECT_EQ(std::bit_cast<uint64_t>(counted[i][j]), std::bit_cast<uint64_t>(read[i][j]));
  Destroy1(counted);
  CountValuesAndRows(folder_.Write("split.txt", split_rows), 3, counted);
  EXPECT_EQ(counted.NR, 0);
}

// A file of every layout at once, with the cuts falling everywhere.
TEST_F(ReadInPiecesTest, GivesWhatOnePassGivesOnAnIrregularFile) {
  std::mt19937 random(7);
  const char* const line_ends[] = {"\r\n", "\n", "\r", "\r\n\r\n", " \n"};
  const char* const values[] = {"1", "-2.5", "3e-2", ".75", "+8.", "1234567890123456789012", "6.02E23", "-0"};
  std::string bytes;
  int32_t rows = 0;
  while (rows < 120) {
    const int32_t on_this_line = static_cast<int32_t>(random() % 4);  // sometimes less than a row
    for (int32_t v = 0; v < on_this_line; ++v) {
      bytes += values[random() % std::size(values)];
      bytes += random() % 5 == 0 ? "\t" : " ";
    }
    if (random() % 7 == 0) bytes += "remark";
    bytes += line_ends[random() % std::size(line_ends)];
    ++rows;
  }
  ExpectSameAsOnePass("irregular", bytes, 40, 3);
  ExpectSameAsOnePass("irregular, read to its end", bytes, 400, 3);
}

TEST_F(ReadInPiecesTest, LargeFilesAreReadInPiecesAndClosed) {
  // Several default pieces, so that ReadTxt1 and CountValues cut it themselves.
  const PieceLayout layout;
  std::string bytes;
  int32_t rows = 0;
  while (bytes.size() < 3 * layout.piece_bytes) {
    ++rows;
    bytes += std::to_string(rows) + ".125 -" + std::to_string(rows) + "e-3\r\n";
  }
  const std::string path = folder_.Write("large.txt", bytes);
  ASSERT_TRUE(WorthReadingInPieces(path, {layout.piece_bytes, 2}));
  EXPECT_FALSE(WorthReadingInPieces(path, {layout.piece_bytes, 1}));
  SetThreadLimit(2);
  const int open_before = OpenFileCount();
  EXPECT_EQ(CountValues(path).values, 2 * rows);
  Matrix x;
  std::string why;
  ASSERT_TRUE(ReadTxt1(rows, 2, path, x, &why)) << why;
  for (int32_t i = 1; i <= rows; ++i) {
    ASSERT_EQ(x[i][1], i + 0.125) << i;
    // -i / 1000 is one division of exact operands: the nearest double.
    ASSERT_EQ(x[i][2], -static_cast<real>(i) / 1000) << i;
  }
  Destroy1(x);
  EXPECT_FALSE(ReadTxt1(rows + 1, 2, path, x, &why));
  EXPECT_EQ(why, "line " + std::to_string(rows) + ": the file ends before row " + std::to_string(rows + 1) +
                     ", column 1");
  EXPECT_EQ(OpenFileCount(), open_before);
}

}  // namespace
}  // namespace arflow
