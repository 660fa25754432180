#pragma once

// The model file writer: matrices one after another, each followed by an
// empty line.

#include <cstdint>
#include <string>

#include "toolkit/containers.h"

namespace arflow {

// Writes FN (replacing a file of that name, toolkit/result_file.h): for
// K = 1 to NumMat, one line per row of X[K], the row's value fields in
// column order, then an empty line; every line ends with CR LF. Each matrix
// keeps its own counts; a matrix with no rows gives only its empty line, and
// NumMat <= 0 an empty file. NumMat must not exceed the capacity of TMatMat.
//
// Returns true when the file was created, written and closed. Returns false
// when it could not be, the file at FN staying as it was; then, when error
// is given, *error holds the message, e.g.
//   can't create "out/m.txt": No such file or directory
bool WriteTxt1(const std::string& FN, int32_t NumMat, const TMatMat& X, std::string* error = nullptr);

}  // namespace arflow
