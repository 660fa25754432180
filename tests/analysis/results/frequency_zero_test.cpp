// The measures at frequency zero from the model file, against the formulas
// worked out by hand on a small model.
#include "analysis/results/frequency_zero.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/results/model_file_reader.h"
#include "analysis/results/result_set.h"
#include "tests/scratch_folder.h"

namespace arflow {
namespace {

using testing_files::ScratchFolder;

// Three series, order 2, Σ = diag(1, 4, 0.25) with covariances that the
// measures don't use:
//   A_1 = [0.5 0 0; 0.4 0.2 0; 0.2 0 0.5],  A_2 = [-0.1 0 0; 0.1 0 0; 0 0.3 0]
//   Ā(0) = I - A_1 - A_2 = [0.6 0 0; -0.5 0.8 0; -0.2 -0.3 0.5]
// R_ij = Ā_ij(0)² / σ_ii: column 1 holds 0.36, 0.0625, 0.16 (sum 0.5825),
// column 2 holds 0, 0.16, 0.36 (sum 0.52), column 3 holds 0, 0, 1.
//   iCoh_ij = R_ij / (R_jj + R_ij): 2<-1 25/169, 3<-1 4/13, 3<-2 9/13
//   gPDC_ij = R_ij / sum_k R_kj:    2<-1 25/233, 3<-1 64/233, 3<-2 9/13
// and 0 for the pairs without a link.
std::string ModelText(const char* sigma33) {
  return std::string("  1.0000000E+000  1.0000000E-001  0.0000000E+000\r\n"
                     "  1.0000000E-001  4.0000000E+000  2.0000000E-001\r\n"
                     "  0.0000000E+000  2.0000000E-001 ") +
         sigma33 +
         "\r\n\r\n"
         "  5.0000000E-001  0.0000000E+000  0.0000000E+000\r\n"
         "  4.0000000E-001  2.0000000E-001  0.0000000E+000\r\n"
         "  2.0000000E-001  0.0000000E+000  5.0000000E-001\r\n\r\n"
         " -1.0000000E-001  0.0000000E+000  0.0000000E+000\r\n"
         "  1.0000000E-001  0.0000000E+000  0.0000000E+000\r\n"
         "  0.0000000E+000  3.0000000E-001  0.0000000E+000\r\n\r\n";
}

struct PairCase {
  int32_t from, to;
  double icoh, gpdc;
};

const PairCase kHandWorked[] = {
    {1, 2, 25.0 / 169, 25.0 / 233}, {1, 3, 4.0 / 13, 64.0 / 233}, {2, 3, 9.0 / 13, 9.0 / 13},
    {2, 1, 0, 0},                   {3, 1, 0, 0},                 {3, 2, 0, 0},
};

// The model file rounds nothing here: every value has few digits.
constexpr double kTolerance = 4e-16;

TEST(ModelMeasuresAtZero, FollowTheMeasuresFormulasAtTheRealTransferMatrix) {
  ScratchFolder dir;
  const VarModel model = ReadModelFile(dir.Write("m.txt", ModelText(" 2.5000000E-001")));
  const MeasuresAtZero zero = ModelMeasuresAtZero(model);
  for (const PairCase& c : kHandWorked) {
    SCOPED_TRACE(testing::Message() << c.from << " > " << c.to);
    EXPECT_NEAR(zero.ICoh(c.from, c.to), c.icoh, kTolerance * c.icoh);
    EXPECT_NEAR(zero.GPDC(c.from, c.to), c.gpdc, kTolerance * c.gpdc);
  }
  for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(zero.ICoh(i, i), 0.0);
}

TEST(ModelMeasuresAtZero, AreNaNWhereTheFormulasLeaveThemUndefined) {
  ScratchFolder dir;
  // σ_33 = 0: every measure that divides by it, and all of gPDC, whose
  // column sums all divide by it.
  const VarModel zeroVariance = ReadModelFile(dir.Write("z.txt", ModelText(" 0.0000000E+000")));
  const MeasuresAtZero z = ModelMeasuresAtZero(zeroVariance);
  EXPECT_NEAR(z.ICoh(1, 2), 25.0 / 169, kTolerance);
  EXPECT_TRUE(std::isnan(z.ICoh(1, 3)));
  EXPECT_TRUE(std::isnan(z.ICoh(3, 1)));
  EXPECT_TRUE(std::isnan(z.GPDC(1, 2)));

  // A random walk without inputs, x1(t) = x1(t-1) + e1(t): Ā_11(0) = 0 and
  // Ā_21(0) = 0, so iCoh from 1 to 2 is 0/0; gPDC's column 1 sums to 0 and
  // is divided by 1.
  const std::string identity = "  1.0000000E+000  0.0000000E+000\r\n  0.0000000E+000  1.0000000E+000\r\n\r\n";
  const std::string walk = "  1.0000000E+000  0.0000000E+000\r\n  0.0000000E+000  5.0000000E-001\r\n\r\n";
  const VarModel rw = ReadModelFile(dir.Write("w.txt", identity + walk));
  const MeasuresAtZero w = ModelMeasuresAtZero(rw);
  EXPECT_TRUE(std::isnan(w.ICoh(1, 2)));
  EXPECT_EQ(w.GPDC(1, 2), 0.0);
  EXPECT_EQ(w.ICoh(2, 1), 0.0);
}

TEST(LoadResults, GivesTheModelsValuesAtFrequencyZeroOrNoneWithoutAModel) {
  ScratchFolder dir;
  std::string header;
  for (const char* label : {"[1>1]", "[1>2]", "[1>3]", "[2>1]", "[2>2]", "[2>3]", "[3>1]", "[3>2]", "[3>3]"})
    header += std::string(11, ' ') + label;
  std::string table = header + "\r\n";
  for (int line = 0; line < 2; ++line) {
    for (int k = 0; k < 9; ++k) table += "  0.0000000E+000";
    table += "\r\n";
  }
  dir.Write("s-iCoh.txt", table);
  dir.Write("s-gPDC.txt", table);
  dir.Write("s-Noisevar-ARcoeff.txt", ModelText(" 2.5000000E-001"));
  const ResultSet results = LoadResults(dir.Path("s-iCoh.txt"));
  for (const PairCase& c : kHandWorked) {
    SCOPED_TRACE(testing::Message() << c.from << " > " << c.to);
    EXPECT_NEAR(results.icoh->Value(1, c.from, c.to), c.icoh, kTolerance * c.icoh);
    EXPECT_NEAR(results.gpdc->Value(1, c.from, c.to), c.gpdc, kTolerance * c.gpdc);
    EXPECT_EQ(results.icoh->Value(2, c.from, c.to), 0.0) << "the other lines as the file has them";
  }
  EXPECT_EQ(results.icoh->Value(1, 2, 2), 0.0);

  dir.Write("r-gPDC.txt", table);
  const ResultSet alone = LoadResults(dir.Path("r-gPDC.txt"));
  EXPECT_TRUE(std::isnan(alone.gpdc->Value(1, 1, 2)));
  EXPECT_EQ(alone.gpdc->Value(1, 2, 2), 0.0);
  EXPECT_EQ(alone.gpdc->Value(2, 1, 2), 0.0);
}

}  // namespace
}  // namespace arflow
