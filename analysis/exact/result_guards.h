#pragma once

// The last guards before results are written: a value that no fitted model
// can give ends the run instead of reaching a file.

#include <cstdint>

#include "toolkit/containers.h"

namespace arflow {

// ACFunc[1..P+1] as the fit leaves them, NV x NV: the noise covariance, then
// A_1..A_P. Throws ModelRefusal for the first noise variance sigma_ii <= 0,
// or else the first value that is not finite, naming the series and the value.
void CheckFittedModel(int32_t NV, int32_t P, const TMatMat& ACFunc);

// The first NFreqs/2 matrices of a measure, as its table would hold them
// (measure: "iCoh" or "gPDC"). Throws ModelRefusal for the first value that
// is not finite, naming its pair label and frequency.
void CheckMeasureTable(const char* measure, int32_t NV, int32_t NFreqs, const TMatMat& values);

}  // namespace arflow
