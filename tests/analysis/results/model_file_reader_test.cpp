/*
 * These tests cover the reader of the model file. The file holds the noise covariance Σ, then one
 * NV×NV coefficient matrix per lag, as rows of fixed-width values with an empty CR LF line after
 * each matrix. The count of values on the first line fixes NV, and the number of coefficient
 * matrices fixes the order. FunctionsOf lays the model out as matrices indexed from 1, with [1]
 * holding Σ and [k+1] the coefficients of lag k. Damaged files are refused with a ResultFileError
 * naming the line and column, and WriteTxt1's output reads back exactly.
 */
#include "analysis/results/model_file_reader.h"

#include <gtest/gtest.h>

#include "analysis/results/result_file_lines.h"
#include "tests/model_functions.h"
#include "tests/scratch_folder.h"
#include "toolkit/model_writer.h"

namespace arflow {
namespace {

using testing_files::ScratchFolder;

// Σ = [1 -0.25; -0.25 0.8], A_1 = [0.5 0; 0.4 0.5].
const std::string kSigma = "  1.0000000E+000 -2.5000000E-001\r\n -2.5000000E-001  8.0000000E-001\r\n\r\n";
const std::string kLag1 = "  5.0000000E-001  0.0000000E+000\r\n  4.0000000E-001  5.0000000E-001\r\n\r\n";

TEST(ReadModelFile, ReadsTheNoiseCovarianceAndTheCoefficientMatrices) {
  ScratchFolder dir;
  // Σ followed by two coefficient matrices gives order 2.
  const VarModel model = ReadModelFile(dir.Write("s-Noisevar-ARcoeff.txt", kSigma + kLag1 + kLag1));
  ASSERT_EQ(model.series, 2);
  ASSERT_EQ(model.order, 2);
  const auto functions = testing_model::FunctionsOf(model);
  const TMatMat& f = *functions;
  EXPECT_EQ(f[1][1][2], -0.25);
  EXPECT_EQ(f[1][2][2], 0.8);
  EXPECT_EQ(f[2][2][1], 0.4);  // the weight of series 1 in the equation of series 2
  EXPECT_EQ(f[3][1][2], 0.0);
  EXPECT_EQ(f[3][2][2], 0.5);
}

TEST(ReadModelFile, RefusesADamagedFileNamingTheLineAndColumn) {
  struct Case {
    const char* name;
    std::string text;
    int32_t line;
    int32_t column;
    const char* message;
  };
  // Columns count from 1. A file that ends early is reported at its last line with column 0. In
  // "short row", column 17 is where the missing second 16-character value would start.
  const Case cases[] = {
      {"empty file", "", 0, 0, "the file is empty"},
      {"empty first line", "\r\n" + kSigma, 1, 1, "expected the first row of the noise covariance"},
      {"short row", kSigma + "  5.0000000E-001\r\n  4.0000000E-001  5.0000000E-001\r\n\r\n", 4, 17,
       "row 1 of the coefficient matrix of lag 1 has 1 values; the file's first line has 2"},
      {"long row", kSigma + "  5.0000000E-001  0.0000000E+000  1.0000000E+000\r\n", 4, 33, "goes on after 2 values"},
      {"too few rows", kSigma + "  5.0000000E-001  0.0000000E+000\r\n\r\n", 5, 1,
       "the coefficient matrix of lag 1 ends after 1 rows"},
      {"no empty line", "  1.0000000E+000 -2.5000000E-001\r\n -2.5000000E-001  8.0000000E-001\r\n" + kLag1, 3, 1,
       "expected the empty line that ends the noise covariance"},
      {"ends inside a matrix", kSigma + "  5.0000000E-001  0.0000000E+000\r\n", 4, 0,
       "the file ends inside the coefficient matrix of lag 1, after 1 of its 2 rows"},
      {"ends without the empty line",
       kSigma + "  5.0000000E-001  0.0000000E+000\r\n  4.0000000E-001  5.0000000E-001\r\n", 5, 0,
       "the file ends without the empty line after the coefficient matrix of lag 1"},
      {"letter", kSigma + "  5.0000000E-001  O.0000000E+000\r\n", 4, 19, "expected a digit, found \"O\""},
  };
  ScratchFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // Every case overwrites the same file.
      ReadModelFile(dir.Write("m-Noisevar-ARcoeff.txt", c.text));
      ADD_FAILURE() << "accepted";
    } catch (const ResultFileError& e) {
      EXPECT_EQ(e.line(), c.line);
      EXPECT_EQ(e.column(), c.column);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace arflow

namespace arflow {
namespace {

TEST(ReadModelFile, ReadsBackWhatTheWriterWrote) {
  const int32_t nv = 3;
  const int32_t p = 2;
  TMatMat x;
  for (int32_t k = 1; k <= p + 1; ++k) {
    Create1(nv, nv, x[k]);
    for (int32_t i = 1; i <= nv; ++i)
      for (int32_t j = 1; j <= nv; ++j) x[k][i][j] = (k * 100 + i * 10 + j) / (j == 2 ? -64.0 : 1000.0);
  }
  ScratchFolder dir;
  const std::string path = dir.Path("s-Noisevar-ARcoeff.txt");
  // Writes p + 1 matrices: Σ and one per lag.
  ASSERT_TRUE(WriteTxt1(path, p + 1, x));
  const VarModel model = ReadModelFile(path);
  ASSERT_EQ(model.series, nv);
  ASSERT_EQ(model.order, p);
  for (int32_t k = 1; k <= p + 1; ++k)
    for (int32_t i = 1; i <= nv; ++i)
      for (int32_t j = 1; j <= nv; ++j) EXPECT_EQ((*testing_model::FunctionsOf(model))[k][i][j], x[k][i][j]) << k << " " << i << " " << j;
  // Frees the matrices that Create1 made.
  Destroy3(p + 1, x);
}

}  // namespace
}  // namespace arflow
