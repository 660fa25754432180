#pragma once

// The model's route in double, for the statistics beyond the result files:
// the transfer matrix A(f) = I - sum_k A_k e^(-2 pi i f k) at the n_freqs
// frequencies f = t / (2 n_freqs), t = 0..n_freqs-1, from zero up to one step
// below Nyquist as in the tables, and the two measures from it. (The result
// files keep their own route in long double: analysis/exact/.)

#include <complex>
#include <cstdint>
#include <vector>

#include "analysis/model/var_model.h"

namespace arflow {

// Element (t * NV + i) * NV + j holds A_ij at frequency t / (2 n_freqs).
std::vector<std::complex<double>> TransferFunction(const VarModel& model, int32_t n_freqs);

// iCoh and gPDC of every pair at the n_freqs frequencies, in the same layout;
// 0 on the diagonal, the model's value at frequency zero.
struct MeasureValues {
  std::vector<double> icoh;
  std::vector<double> gpdc;
};
MeasureValues Measures(const VarModel& model, int32_t n_freqs);

}  // namespace arflow
