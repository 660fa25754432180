#pragma once

// Reading the model file back: the noise covariance and the P coefficient
// matrices, NV x NV each, every matrix followed by an empty line.

#include <cstdint>
#include <memory>
#include <string>

#include "toolkit/containers.h"

namespace arflow {

struct MvarModel {
  int32_t NV = 0;
  int32_t P = 0;
  // ACFunc[1] is the noise covariance, ACFunc[k+1] the coefficient matrix A_k
  // of lag k, whose element [i][j] is the weight of series j in the equation
  // of series i.
  std::unique_ptr<TMatMat> ACFunc;
};

// Reads the model file at `path`. NV is the number of values on its first
// line; every matrix then has NV rows of NV values and ends with an empty
// line. Throws ResultFileError naming the line and the column of anything the
// model-file writer would not have written, and when the file holds more
// matrices than a TMatMat takes.
MvarModel ReadModelFile(const std::string& path);

}  // namespace arflow
