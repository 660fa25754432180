#pragma once

// Reading the model file back: the noise covariance and the P coefficient
// matrices, NV x NV each, every matrix followed by an empty line.

#include <string>

#include "analysis/model/var_model.h"

namespace arflow {

// Reads the model file at `path`. NV is the number of values on its first
// line; every matrix then has NV rows of NV values and ends with an empty
// line. Throws ResultFileError naming the line and the column of anything the
// model-file writer would not have written, and when the file holds more
// matrices than a TMatMat takes.
VarModel ReadModelFile(const std::string& path);

}  // namespace arflow
