/*
 * Tests how a result file's name is split into the stem of its set, its kind and, for spectral
 * tables, its measure, and checks that every known suffix can be told apart from the others.
 * LoadResultsOfFile is then run end to end in a scratch folder. Any file of a set opens the same
 * set, even the model file, which is never written. A name that fits no suffix fails with a
 * message naming the files. So does a set that lacks both its iCoh and gPDC tables.
 */
#include "analysis/results/result_set_files.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/scratch_folder.h"

namespace arflow {
namespace {

using testing_files::ScratchFolder;

// Two series over two frequency lines, with the from>to headers in row-major order. Only the
// second line holds values: 0.5 for 1>2 and 0.01 for 2>1, so Value(2, 1, 2) reads 0.5.
const std::string kTable2 =
    "           [1>1]           [1>2]           [2>1]           [2>2]\r\n"
    "  0.0000000E+000  0.0000000E+000  0.0000000E+000  0.0000000E+000\r\n"
    "  0.0000000E+000  5.0000000E-001  1.0000000E-002  0.0000000E+000\r\n";

// One expected parse. The measure is compared only for spectral names; for the other kinds it is
// left unchecked.
struct NameCase {
  const char* path;
  const char* stem;
  ResultFileKind kind;
  Measure measure;
};

// The names a run writes, with stems whose folders and names hold dashes and
// the names of other suffixes.
TEST(ResultFileNameOf, TellsTheSetAndWhatTheFileHoldsFromTheName) {
  // The last two rows show that only the end of the file name counts. A folder named a-PDC.txt and
  // a stem ending in -iCoh stay part of the stem, and -gPDC-GC.txt is a Granger table of stem
  // run-1-gPDC. Threshold files share their table's kind and measure.
  const NameCase cases[] = {
      {"/d/s-iCoh.txt", "/d/s", ResultFileKind::kSpectral, Measure::kICoh},
      {"/d/s-gPDC.txt", "/d/s", ResultFileKind::kSpectral, Measure::kGPDC},
      {"/d/s-gPDC-threshold.txt", "/d/s", ResultFileKind::kSpectral, Measure::kGPDC},
      {"/d/s-PDC.txt", "/d/s", ResultFileKind::kSpectral, Measure::kPdc},
      {"/d/s-PDC-threshold.txt", "/d/s", ResultFileKind::kSpectral, Measure::kPdc},
      {"/d/s-Coh.txt", "/d/s", ResultFileKind::kSpectral, Measure::kCoherence},
      {"/d/s-pCoh.txt", "/d/s", ResultFileKind::kSpectral, Measure::kPartialCoherence},
      {"/d/s-dDTF.txt", "/d/s", ResultFileKind::kSpectral, Measure::kDirectDtf},
      {"/d/s-sGC.txt", "/d/s", ResultFileKind::kSpectral, Measure::kSpectralGranger},
      {"/d/s-GC.txt", "/d/s", ResultFileKind::kGranger, Measure::kICoh},
      {"/d/s-GC-threshold.txt", "/d/s", ResultFileKind::kGranger, Measure::kICoh},
      {"/d/s-model.json", "/d/s", ResultFileKind::kModel, Measure::kICoh},
      {"/d/s-Noisevar-ARcoeff.txt", "/d/s", ResultFileKind::kModel, Measure::kICoh},
      {"/d/s-spectra.csv", "/d/s", ResultFileKind::kCsv, Measure::kICoh},
      {"/a-PDC.txt/s-iCoh-PDC.txt", "/a-PDC.txt/s-iCoh", ResultFileKind::kSpectral, Measure::kPdc},
      {"run-1-gPDC-GC.txt", "run-1-gPDC", ResultFileKind::kGranger, Measure::kICoh},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<ResultFileName> name = ResultFileNameOf(c.path);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->stem, c.stem);
    EXPECT_EQ(name->kind, c.kind);
    if (c.kind == ResultFileKind::kSpectral) {
      EXPECT_EQ(name->measure, c.measure);
    }
  }
  // Refused: no suffix, another extension, an unknown measure, a measure in the wrong case, and a
  // suffix followed by more text.
  for (const char* other : {"/d/s.txt", "/d/s-iCoh.png", "/d/s-XYZ.txt", "/d/s-icoh.txt", "/d/s-iCoh.txt.bak"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(ResultFileNameOf(other));
  }
}

// No suffix ends another, so that a name fits one alone.
TEST(ResultSetSuffixes, NoneEndsAnother) {
  const std::vector<std::string> suffixes = ResultSetSuffixes();
  // The iCoh suffix comes first, as it also does in the error message checked below.
  EXPECT_EQ(suffixes.front(), "-iCoh.txt");
  for (const std::string& a : suffixes)
    for (const std::string& b : suffixes)
      if (a != b) {
        // For example, -gPDC.txt does not end with -PDC.txt, because the dash belongs to the
        // suffix. If one suffix were the end of another, a name could fit both.
        EXPECT_FALSE(a.ends_with(b)) << a << " ends with " << b;
      }
}

TEST(LoadResultsOfFile, OpensTheWholeSetFromAnyOfItsFiles) {
  ScratchFolder dir;
  const std::string gpdc = dir.Write("s-gPDC.txt", kTable2);
  dir.Write("s-PDC.txt", kTable2);
  const std::string gc = dir.Write("s-GC.txt", kTable2);
  // Without the iCoh table the gPDC table stands for the set.
  for (const std::string& path : {gpdc, dir.Path("s-PDC.txt"), gc, dir.Path("s-model.json")}) {
    SCOPED_TRACE(path);
    // The model path is never written: its name alone is enough to find the set.
    const ResultSet results = LoadResultsOfFile(path);
    EXPECT_EQ(results.stem, dir.Path("s"));
    EXPECT_FALSE(results.icoh);
    ASSERT_TRUE(results.gpdc && results.table(Measure::kPdc) && results.granger);
    // On the second frequency line, pair 1>2 of the PDC table holds the 0.5 of kTable2.
    EXPECT_EQ(results.table(Measure::kPdc)->Value(2, 1, 2), 0.5);
  }
  dir.Write("s-iCoh.txt", kTable2);
  // Each call reads the folder anew, so loading from the Granger file finds the iCoh table written
  // after the first loads.
  EXPECT_TRUE(LoadResultsOfFile(gc).icoh);
}

TEST(LoadResultsOfFile, NamesTheFileOfNoSetAndTheSetWithoutTables) {
  ScratchFolder dir;
  const std::string sample = dir.Write("s.txt", kTable2);
  try {
    // s.txt fits no result suffix, so the error lists the suffixes instead of looking for
    // siblings.
    LoadResultsOfFile(sample);
    ADD_FAILURE() << "a sample file opened as results";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              sample + " is not a file of a set of results: their names end in \"-iCoh.txt\", \"-gPDC.txt\", "
                       "\"-model.json\", \"-PDC.txt\", \"-GC.txt\" and so on. Choose one of the files that "
                       "arflow-cli or the window wrote");
  }
  // This name parses, but its set has neither main table, so the message names both expected
  // paths.
  const std::string pdc = dir.Write("t-PDC.txt", kTable2);
  try {
    LoadResultsOfFile(pdc);
    ADD_FAILURE() << "a set without its tables opened";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), pdc + " is of the results " + dir.Path("t") + ", but neither " +
                                         dir.Path("t-iCoh.txt") + " nor " + dir.Path("t-gPDC.txt") +
                                         " exists: run the analysis again to write them");
  }
}

}  // namespace
}  // namespace arflow
