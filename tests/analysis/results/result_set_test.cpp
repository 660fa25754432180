/*
 * Tests LoadResults and LoadResultsOfSample, which start from one file or from a sample's path and
 * derive the set's stem. From the stem they read each sibling found beside it: the iCoh and gPDC
 * tables, the model from which power spectra are computed, threshold tables and tables of further
 * measures. Files that are absent, or optional files whose shape differs from the tables', become
 * sentences in notes rather than errors. A gPDC table or model of another shape, or a name of no
 * set, throws std::runtime_error.
 */
#include "analysis/results/result_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "tests/scratch_folder.h"

namespace arflow {
namespace {

using testing_files::ScratchFolder;

// Two series and two frequency lines, nonzero only on the second line: 0.5 for 1>2 and 0.01 for
// 2>1.
const std::string kTable2 =
    "           [1>1]           [1>2]           [2>1]           [2>2]\r\n"
    "  0.0000000E+000  0.0000000E+000  0.0000000E+000  0.0000000E+000\r\n"
    "  0.0000000E+000  5.0000000E-001  1.0000000E-002  0.0000000E+000\r\n";
// Σ = I, A_1 = 0: white noise, a power of 1 at every frequency.
const std::string kWhiteModel2 =
    "  1.0000000E+000  0.0000000E+000\r\n  0.0000000E+000  1.0000000E+000\r\n\r\n"
    "  0.0000000E+000  0.0000000E+000\r\n  0.0000000E+000  0.0000000E+000\r\n\r\n";

TEST(LoadResults, FindsTheSiblingTableAndTheModelBesideEitherTable) {
  ScratchFolder dir;
  dir.Write("s-iCoh.txt", kTable2);
  dir.Write("s-Noisevar-ARcoeff.txt", kWhiteModel2);
  const std::string gpdc = dir.Write("s-gPDC.txt", kTable2);
  // Starting from the gPDC table still finds the iCoh table and the model through the shared stem
  // s.
  const ResultSet results = LoadResults(gpdc);
  EXPECT_EQ(results.stem, dir.Path("s"));
  ASSERT_TRUE(results.icoh && results.gpdc && results.power);
  EXPECT_TRUE(results.notes.empty());
  EXPECT_EQ(results.icoh->Value(2, 1, 2), 0.5);
  // The spectra get as many frequencies as the tables have lines.
  EXPECT_EQ(results.power->n_freqs, 2);
  EXPECT_EQ(results.power->Spectrum(2)[1], 1.0);

  // s.txt is never written: the sample's path serves only to name the stem.
  const ResultSet again = LoadResultsOfSample(dir.Path("s.txt"));
  EXPECT_TRUE(again.icoh && again.gpdc && again.power);
}

TEST(LoadResults, NotesWhatIsMissing) {
  ScratchFolder dir;
  const ResultSet results = LoadResults(dir.Write("s-iCoh.txt", kTable2));
  EXPECT_TRUE(results.icoh);
  EXPECT_FALSE(results.gpdc);
  EXPECT_FALSE(results.power);
  // The notes come in a fixed order: first the missing gPDC table, then the missing model.
  ASSERT_EQ(results.notes.size(), 2u);
  EXPECT_EQ(results.notes[0], "No gPDC table " + dir.Path("s-gPDC.txt") + ".");
  EXPECT_EQ(results.notes[1],
            "No model file " + dir.Path("s-Noisevar-ARcoeff.txt") + ": the diagonal panels and frequency zero stay empty.");

  dir.Write("r-gPDC.txt", kTable2);
  const std::string identity = "  1.0000000E+000  0.0000000E+000\r\n  0.0000000E+000  1.0000000E+000\r\n\r\n";
  dir.Write("r-Noisevar-ARcoeff.txt", identity + identity);  // A_1 = I: a unit root at frequency zero
  const ResultSet singular = LoadResults(dir.Path("r-gPDC.txt"));
  // A model whose transfer matrix is singular still lets the set load. Only the power spectra are
  // left out, and the reason becomes the second note.
  EXPECT_FALSE(singular.power);
  ASSERT_EQ(singular.notes.size(), 2u);
  EXPECT_EQ(singular.notes[1].rfind("No power spectra: the model's transfer matrix is singular", 0), 0u);
}

TEST(LoadResults, RefusesFilesOfDifferentRunsAndOtherNames) {
  ScratchFolder dir;
  const std::string icoh = dir.Write("s-iCoh.txt", kTable2);
  dir.Write("s-gPDC.txt", "           [1>1]\r\n  0.0000000E+000\r\n  0.0000000E+000\r\n");
  // A one-series gPDC table beside a two-series iCoh table throws rather than becoming a note.
  EXPECT_THROW(LoadResults(icoh), std::runtime_error);
  dir.Write("s-gPDC.txt", kTable2);
  dir.Write("s-Noisevar-ARcoeff.txt", "  1.0000000E+000\r\n\r\n");
  // A model of one series throws in the same way.
  EXPECT_THROW(LoadResults(icoh), std::runtime_error);
  // A file whose name has no result suffix throws, and so does a sample with no result files
  // beside it.
  EXPECT_THROW(LoadResults(dir.Write("s.txt", kTable2)), std::runtime_error);
  EXPECT_THROW(LoadResultsOfSample(dir.Path("nothing.txt")), std::runtime_error);
}

TEST(LoadResults, ReadsTheThresholdTablesWhenTheyAreThereWithoutOneAtFrequencyZero) {
  ScratchFolder dir;
  const std::string icoh = dir.Write("s-iCoh.txt", kTable2);
  dir.Write("s-gPDC.txt", kTable2);
  dir.Write("s-Noisevar-ARcoeff.txt", kWhiteModel2);
  const ResultSet without = LoadResults(icoh);
  // Missing threshold files leave both significance fields empty and add no note.
  EXPECT_FALSE(without.icohSignificance || without.gpdcSignificance);

  dir.Write("s-iCoh-threshold.txt",
            "           [1>1]           [1>2]           [2>1]           [2>2]\r\n"
            "  0.0000000E+000  0.0000000E+000  0.0000000E+000  0.0000000E+000\r\n"
            "  0.0000000E+000  3.0000000E-001  2.0000000E-002  0.0000000E+000\r\n");
  // Of another run: shown without thresholds, and the user told why.
  dir.Write("s-gPDC-threshold.txt", "           [1>1]\r\n  0.0000000E+000\r\n");
  const ResultSet results = LoadResults(icoh);
  ASSERT_TRUE(results.icohSignificance);
  const SignificanceTables& t = *results.icohSignificance;
  // The thresholds sit on the second frequency line, where the file puts them.
  EXPECT_EQ(t.threshold.Value(2, 1, 2), 0.3);
  EXPECT_EQ(t.threshold.Value(2, 2, 1), 0.02);
  // At frequency zero every pair reads NaN, although the file holds zeros there.
  for (const auto& [from, to] : {std::pair{1, 2}, std::pair{2, 1}, std::pair{1, 1}})
    EXPECT_TRUE(std::isnan(t.threshold.Value(1, from, to)));
  // Only a threshold file exists, so no p-value or interval tables are loaded.
  EXPECT_FALSE(t.pValue || t.low || t.high);
  // A gPDC threshold file of another shape is dropped with a note instead of failing the load,
  // unlike a mismatched gPDC table.
  EXPECT_FALSE(results.gpdcSignificance);
  ASSERT_EQ(results.notes.size(), 1u);
  EXPECT_EQ(results.notes[0], dir.Path("s-gPDC-threshold.txt") +
                                  " has 1 series and 1 frequencies, but the tables have 2 series and 2 frequencies: "
                                  "its thresholds are not shown.");
}

TEST(LoadResults, ReadsTheFurtherMeasuresTablesOfTheSetAndNotesOneOfAnotherShape) {
  ScratchFolder dir;
  dir.Write("s-iCoh.txt", kTable2);
  dir.Write("s-gPDC.txt", kTable2);
  dir.Write("s-Noisevar-ARcoeff.txt", kWhiteModel2);
  const std::string pdc =
      "           [1>1]           [1>2]           [2>1]           [2>2]\r\n"
      "  6.0000000E-001  4.0000000E-001  3.0000000E-001  7.0000000E-001\r\n"
      "  5.0000000E-001  5.0000000E-001  2.0000000E-001  8.0000000E-001\r\n";
  dir.Write("s-PDC.txt", pdc);
  dir.Write("s-PDC-threshold.txt", kTable2);
  // Keeps the header and the first data line. The second search starts two characters past the
  // first line break, and the final +2 keeps the second break, so the result is a one-line table.
  const std::string one_line = pdc.substr(0, pdc.find("\r\n", pdc.find("\r\n") + 2) + 2);
  dir.Write("s-DTF.txt", one_line);
  // A Granger file with two data lines. The first line is read as strengths and the second as
  // p-values, so 1>2 gives 0.4 and 2e-3.
  dir.Write("s-GC.txt", one_line + "  1.0000000E+000  2.0000000E-003  4.0000000E-001  1.0000000E+000\r\n");

  const ResultSet results = LoadResults(dir.Path("s-iCoh.txt"));
  // DTF is left out because its one-line file doesn't match the tables; the measures come in the
  // order iCoh, gPDC, PDC.
  EXPECT_EQ(results.Measures(), (std::vector<Measure>{Measure::kICoh, Measure::kGPDC, Measure::kPdc}));
  ASSERT_TRUE(results.table(Measure::kPdc));
  // The file's own value at frequency zero, where iCoh's and gPDC's hold 0.
  EXPECT_EQ(results.table(Measure::kPdc)->Value(1, 1, 2), 0.4);
  ASSERT_TRUE(results.significance(Measure::kPdc));
  EXPECT_EQ(results.significance(Measure::kPdc)->threshold.Value(2, 1, 2), 0.5);
  EXPECT_FALSE(results.table(Measure::kDtf));
  // The only note is the one for the DTF file.
  ASSERT_EQ(results.notes.size(), 1u);
  EXPECT_EQ(results.notes[0], dir.Path("s-DTF.txt") +
                                  " has 2 series and 1 frequencies, but the tables have 2 series and 2 frequencies: "
                                  "its values are not shown.");
  ASSERT_TRUE(results.granger);
  EXPECT_EQ(results.granger->Strength(1, 2), 0.4);
  EXPECT_EQ(results.granger->PValue(1, 2), 2e-3);
  // The Granger file has no further line, so no surrogate results are loaded.
  EXPECT_FALSE(results.granger->surrogates);
}

}  // namespace
}  // namespace arflow
