#include "analysis/model/frequency_response.h"

#include <Eigen/Dense>
#include <stdexcept>
#include <string>

#include "analysis/model/transfer_function.h"
#include "toolkit/floating_point_faults.h"

namespace arflow {

FrequencyResponse FrequencyResponseOf(const VarModel& model, int32_t n_freqs) {
  using RowMajor = Eigen::Matrix<std::complex<double>, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  const int32_t NV = model.series;
  ClearFloatingPointFaults();
  FrequencyResponse response;
  response.series = NV;
  response.n_freqs = n_freqs;
  response.abar = TransferFunction(model, n_freqs);
  response.h.resize(response.abar.size());
  for (int32_t t = 0; t < n_freqs; ++t) {
    const Eigen::Map<const RowMajor> abar(&response.abar[response.Index(t, 0, 0)], NV, NV);
    Eigen::FullPivLU<Eigen::MatrixXcd> lu(abar);
    lu.setThreshold(0);
    if (!lu.isInvertible()) {
      throw std::domain_error("the model's transfer matrix is singular at " +
                              std::to_string(static_cast<double>(t) / (2.0 * n_freqs)) +
                              " cycles per sample, so its transfer function H is unbounded there");
    }
    Eigen::Map<RowMajor>(&response.h[response.Index(t, 0, 0)], NV, NV) = lu.inverse();
  }
  RaiseFloatingPointFaults();
  return response;
}

}  // namespace arflow
