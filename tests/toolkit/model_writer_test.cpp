/*
 * Tests WriteTxt1, which writes the first n matrices of a TMatMat as text: each value in a fixed
 * exponent format, CRLF line ends, and an empty line after each matrix. The fixture holds one
 * TMatMat, filled per test through Fill, and passes it to Destroy3 with a count of four when the
 * test ends. Further cases cover truncating a longer file and reporting why a file can't be
 * created or written without leaving a file open. They also cover replacing a symbolic link rather
 * than writing into its target.
 */
#include "toolkit/model_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "tests/scratch_folder.h"

namespace arflow {
namespace {

using testing_files::OpenFileCount;
using testing_files::ReadBytes;
using testing_files::ScratchFolder;

// Values are taken row by row, so the list must hold at least nr*nc values.
void Fill(Matrix& m, int32_t nr, int32_t nc, std::initializer_list<real> values) {
  Create1(nr, nc, m);
  auto value = values.begin();
  for (int32_t i = 1; i <= nr; ++i) {
    for (int32_t j = 1; j <= nc; ++j) m[i][j] = *value++;
  }
}

class WriteTxt1Test : public testing::Test {
 protected:
  ~WriteTxt1Test() override { Destroy3(4, *x_); }

  ScratchFolder folder_;
  std::unique_ptr<TMatMat> x_ = std::make_unique<TMatMat>();
};

TEST_F(WriteTxt1Test, WritesOneMatrixOfOneValue) {
  Fill((*x_)[1], 1, 1, {2});
  const std::string path = folder_.Path("m.txt");
  EXPECT_TRUE(WriteTxt1(path, 1, *x_));
  // A positive value gets two leading spaces and a negative one a single space, so both fill 16
  // characters.
  EXPECT_EQ(ReadBytes(path), "  2.0000000E+000\r\n\r\n");
}

TEST_F(WriteTxt1Test, WritesEachMatrixWithItsOwnCountsAndAnEmptyLine) {
  Fill((*x_)[1], 2, 2, {1, -0.25, -0.25, 0.8});
  Fill((*x_)[2], 1, 3, {0.0, -0.0, 9.99999999});  // a 16-character value text
  // (*x_)[3] stays empty: no rows, only its empty line.
  Fill((*x_)[4], 1, 1, {123.456});
  const std::string path = folder_.Path("m.txt");
  // The sentinel shows that a successful write leaves the error string as it was.
  std::string error = "untouched";
  EXPECT_TRUE(WriteTxt1(path, 4, *x_, &error));
  EXPECT_EQ(error, "untouched");
  EXPECT_EQ(ReadBytes(path),
            "  1.0000000E+000 -2.5000000E-001\r\n"
            " -2.5000000E-001  8.0000000E-001\r\n"
            "\r\n"
            "  0.0000000E+000 -0.0000000E+000  1.00000000E+001\r\n"
            "\r\n"
            "\r\n"
            "  1.2345600E+002\r\n"
            "\r\n");
}

TEST_F(WriteTxt1Test, NoMatricesGiveAnEmptyFileInPlaceOfALongerOne) {
  // The 1000 bytes already in the file would show as trailing x's if the write did not truncate.
  const std::string path = folder_.Write("m.txt", std::string(1000, 'x'));
  EXPECT_TRUE(WriteTxt1(path, 0, *x_));
  EXPECT_EQ(ReadBytes(path), "");
  Fill((*x_)[1], 1, 1, {-1});
  // Write returns the path it filled, so the same m.txt is refilled and then overwritten with one
  // matrix.
  EXPECT_TRUE(WriteTxt1(folder_.Write("m.txt", std::string(1000, 'x')), 1, *x_));
  EXPECT_EQ(ReadBytes(path), " -1.0000000E+000\r\n\r\n");
}

TEST_F(WriteTxt1Test, ReturnsFalseWithTheReasonWhenTheFileCannotBeWritten) {
  Fill((*x_)[1], 1, 1, {2});
  const std::string missing_folder = folder_.Path("no such folder/m.txt");
  // Comparing open descriptors before and after shows that no failure path leaves a file open.
  const int open_before = OpenFileCount();
  std::string error;
  EXPECT_FALSE(WriteTxt1(missing_folder, 1, *x_, &error));
  EXPECT_EQ(error, "can't create \"" + missing_folder + "\": No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(folder_.Path("no such folder")));

  // Path("") names the scratch folder itself, so creating the file fails as a directory.
  EXPECT_FALSE(WriteTxt1(folder_.Path(""), 1, *x_, &error));
  EXPECT_EQ(error, "can't create \"" + folder_.Path("") + "\": Is a directory");

  // /dev/full opens but every write fails with no space left, so this path is the write failing,
  // not the create.
  EXPECT_FALSE(WriteTxt1("/dev/full", 1, *x_, &error));
  EXPECT_EQ(error, "can't write \"/dev/full\": No space left on device");
  EXPECT_FALSE(WriteTxt1("/dev/full", 1, *x_));  // error is optional
  EXPECT_EQ(OpenFileCount(), open_before);
}

TEST_F(WriteTxt1Test, ReplacesASymbolicLinkInsteadOfWritingThroughIt) {
  Fill((*x_)[1], 1, 1, {2});
  const std::string target = folder_.Write("samples.txt", "1 2\r\n");
  // Runs once for a link to an existing file and once for a dangling link.
  for (const std::string& pointee : {target, folder_.Path("nowhere.txt")}) {
    const std::string link = folder_.Path("m.txt");
    std::filesystem::remove(link);
    std::filesystem::create_symlink(pointee, link);
    EXPECT_TRUE(WriteTxt1(link, 1, *x_));
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(link), "  2.0000000E+000\r\n\r\n");
  }
  // The target keeps its bytes and the dangling target is never created, so the link itself was
  // replaced.
  EXPECT_EQ(ReadBytes(target), "1 2\r\n");
  EXPECT_FALSE(std::filesystem::exists(folder_.Path("nowhere.txt")));
}

}  // namespace
}  // namespace arflow
