#include "analysis/model/frequency_response.h"

#include <Eigen/Dense>
#include <stdexcept>
#include <string>

#include "analysis/model/transfer_function.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/parallel_for.h"

namespace arflow {

FrequencyResponse FrequencyResponseOf(const VarModel& model, int32_t n_freqs) {
  using RowMajor = Eigen::Matrix<std::complex<double>, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  const int32_t NV = model.series;
  FrequencyResponse response;
  response.series = NV;
  response.n_freqs = n_freqs;
  response.abar = TransferFunction(model, n_freqs);
  response.h.resize(response.abar.size());
  // Each frequency writes only its own H, so any number of threads gives the
  // same values.
  ParallelFor(n_freqs, [&](int32_t t) {
    ClearFloatingPointFaults();
    const Eigen::Map<const RowMajor> abar(&response.abar[response.Index(t, 0, 0)], NV, NV);
    const Eigen::PartialPivLU<Eigen::MatrixXcd> lu(abar);
    if ((lu.matrixLU().diagonal().array() == std::complex<double>(0)).any()) {
      throw std::domain_error("the model's transfer matrix is singular at " +
                              std::to_string(static_cast<double>(t) / (2.0 * n_freqs)) +
                              " cycles per sample, so its transfer function H is unbounded there");
    }
    Eigen::Map<RowMajor>(&response.h[response.Index(t, 0, 0)], NV, NV) = lu.inverse();
    RaiseFloatingPointFaults();
  });
  return response;
}

}  // namespace arflow
