#include "analysis/model/frequency_response.h"

#include <lapacke.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "analysis/fast/serial_blas.h"
#include "analysis/model/transfer_function.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/parallel_for.h"

namespace arflow {

FrequencyResponse FrequencyResponseOf(const VarModel& model, int32_t n_freqs) {
  const int32_t NV = model.series;
  FrequencyResponse response;
  response.series = NV;
  response.n_freqs = n_freqs;
  response.abar = TransferFunction(model, n_freqs);
  response.h = response.abar;
  UseSerialBlas();
  // Each frequency inverts only its own matrix, on one core, so any number
  // of threads gives the same values.
  ParallelFor(n_freqs, [&](int32_t t) {
    ClearFloatingPointFaults();
    // std::complex<double> has the layout of LAPACK's complex type.
    auto* h = reinterpret_cast<lapack_complex_double*>(&response.h[response.Index(t, 0, 0)]);
    std::vector<lapack_int> pivots(static_cast<std::size_t>(std::max(NV, 1)));
    // A positive info is the first pivot of exactly zero.
    if (LAPACKE_zgetrf(LAPACK_ROW_MAJOR, NV, NV, h, NV, pivots.data()) > 0) {
      throw std::domain_error("the model's transfer matrix is singular at " +
                              std::to_string(static_cast<double>(t) / (2.0 * n_freqs)) +
                              " cycles per sample, so its transfer function H is unbounded there");
    }
    LAPACKE_zgetri(LAPACK_ROW_MAJOR, NV, h, NV, pivots.data());
    RaiseFloatingPointFaults();
  });
  return response;
}

}  // namespace arflow
