/*
 * Parses a model file into a VarModel. NV is taken from the number of values on the first line.
 * The file is then read as a run of NV × NV matrices, each made of NV rows followed by one empty
 * line. The first matrix becomes sigma and the rest the coefficients, so the order is the number
 * of matrices minus one. Every deviation, including more matrices than TMatMat::kCapacity holds,
 * goes to Fail with its line and column.
 */
#include "analysis/results/model_file_reader.h"

#include <iterator>
#include <utility>
#include <vector>

#include "analysis/results/result_file_lines.h"

namespace arflow {

namespace {

std::string MatrixName(int32_t k) {
  // k is 1-based over the file's matrices: k 1 names the covariance and k 3 the coefficients of
  // lag 2.
  return k == 1 ? std::string("the noise covariance") : "the coefficient matrix of lag " + std::to_string(k - 1);
}

int32_t CountValues(const ResultFileLines& file, int32_t line) {
  ValueFieldCursor fields(file, line);
  int32_t count = 0;
  // Consumes every field only to count them; the values are read again in ReadModelFile.
  for (; !fields.AtEnd(); ++count) fields.Next();
  return count;
}

}  // namespace

VarModel ReadModelFile(const std::string& path) {
  const ResultFileLines file(path);
  if (file.count() == 0) file.Fail(0, 0, "the file is empty; a model file starts with the noise covariance");
  const int32_t NV = CountValues(file, 1);
  if (NV == 0) file.Fail(1, 1, "expected the first row of the noise covariance, found an empty line");
  // The matrices in the file's order: the noise covariance, then A_1, A_2, ...
  std::vector<DenseMatrix> matrices;
  const std::string width = std::to_string(NV);

  int32_t line = 1;
  int32_t k = 0;
  while (line <= file.count()) {
    // k counts a matrix before reading it, so a file of capacity + 1 matrices fails at the first
    // line of the extra one.
    if (++k > TMatMat::kCapacity) {
      file.Fail(line, 0, "the file holds more than " + std::to_string(TMatMat::kCapacity) + " matrices");
    }
    DenseMatrix& m = matrices.emplace_back(NV, NV);
    for (int32_t i = 1; i <= NV; ++i, ++line) {
      // Reported on the last line, as there is no line past the end.
      if (line > file.count()) {
        file.Fail(file.count(), 0,
                  "the file ends inside " + MatrixName(k) + ", after " + std::to_string(i - 1) + " of its " + width +
                      " rows");
      }
      // An empty line inside a matrix means it has fewer than NV rows, e.g. with NV 3 an empty
      // line after row 2.
      if (file.line(line).empty()) {
        file.Fail(line, 1,
                  MatrixName(k) + " ends after " + std::to_string(i - 1) + " rows; the file's first line has " + width +
                      " values, so every matrix has " + width + " rows");
      }
      ValueFieldCursor fields(file, line);
      for (int32_t j = 1; j <= NV; ++j) {
        if (fields.AtEnd()) {
          file.Fail(line, fields.column(),
                    "row " + std::to_string(i) + " of " + MatrixName(k) + " has " + std::to_string(j - 1) +
                        " values; the file's first line has " + width);
        }
        m(i - 1, j - 1) = fields.Next();
      }
      if (!fields.AtEnd()) {
        file.Fail(line, fields.column(),
                  "row " + std::to_string(i) + " of " + MatrixName(k) + " goes on after " + width +
                      " values, the number on the file's first line");
      }
    }
    // The empty line after each matrix, the last included, is required: a file that ends right
    // after its last row is refused.
    if (line > file.count()) file.Fail(file.count(), 0, "the file ends without the empty line after " + MatrixName(k));
    if (!file.line(line).empty()) {
      file.Fail(line, 1, "expected the empty line that ends " + MatrixName(k) + " after its " + width + " rows");
    }
    // Steps past the separator. The loop ends only when that separator was the file's last line,
    // so nothing may follow it.
    ++line;
  }
  VarModel model;
  model.series = NV;
  // k counts the matrices read, the covariance among them: 4 matrices give order 3, and one gives
  // order 0 with no coefficients.
  model.order = k - 1;
  model.sigma = std::move(matrices.front());
  model.coefficients.assign(std::make_move_iterator(matrices.begin() + 1), std::make_move_iterator(matrices.end()));
  return model;
}

}  // namespace arflow
