#pragma once

// The connectivity table writer: a header of pair labels, then one line per
// matrix for the first half of the matrices.

#include <cstdint>
#include <string>

#include "toolkit/containers.h"

namespace arflow {

// The label of the pair (a, b): "[a>b]", as the header writes it before
// right-aligning it.
std::string PairLabel(int32_t a, int32_t b);

// Writes FN (replacing a file of that name, toolkit/result_file.h):
// - a header line: for a = 1 to X[1].NR and, within it, b = 1 to X[1].NC,
//   the label "[a>b]" right-aligned in 16 characters (a longer label whole);
// - for T = 1 to NumMat / 2 (rounded toward zero) one line: for a and b in
//   the same order, the value field of X[T][b][a], so that the value under
//   the label of (a, b) is element [b][a] of that line's matrix.
// Every line ends with CR LF. X[1] gives the header its counts even when no
// data line follows; X[1] to X[NumMat / 2] must be square.
//
// Throws FileError when the file cannot be created, written or closed; the
// file at FN then stays as it was.
void WriteTxt1x(const std::string& FN, int32_t NumMat, const TMatMat& X);

}  // namespace arflow
