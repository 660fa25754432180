#pragma once

// The transfer matrix of a fitted model in double precision, for the
// statistics beyond the result files: A(f) = I - sum_k A_k e^(-2 pi i f k)
// at the frequencies t / NFreqs, t = 0..F-1, and the two measures from it.

#include <complex>
#include <cstdint>
#include <vector>

#include "analysis/fitted_model.h"

namespace arflow {

// Element (t * NV + i) * NV + j holds A_ij at frequency t / NFreqs.
std::vector<std::complex<double>> TransferFunction(const FittedModel& model, int32_t F, int32_t NFreqs);

// iCoh and gPDC of every pair at the F frequencies, in the same layout; 0 on
// the diagonal, the model's value at frequency zero.
struct MeasureValues {
  std::vector<double> icoh;
  std::vector<double> gpdc;
};
MeasureValues Measures(const FittedModel& model, int32_t F, int32_t NFreqs);

}  // namespace arflow
