#include "analysis/model/power_spectra.h"

#include <Eigen/Dense>
#include <complex>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/model/transfer_function.h"
#include "toolkit/floating_point_faults.h"

namespace arflow {

PowerSpectra PowerSpectraOf(const VarModel& model, int32_t n_freqs) {
  const int32_t NV = model.series;
  ClearFloatingPointFaults();
  PowerSpectra spectra;
  spectra.NV = NV;
  spectra.n_freqs = n_freqs;
  spectra.values.resize(static_cast<std::size_t>(NV) * n_freqs);
  if (NV <= 0 || n_freqs <= 0) return spectra;

  const std::vector<std::complex<double>> transfer = TransferFunction(model, n_freqs);
  Eigen::MatrixXd sigma(NV, NV);
  for (int32_t i = 0; i < NV; ++i)
    for (int32_t j = 0; j < NV; ++j) sigma(i, j) = model.sigma(i, j);
  for (int32_t t = 0; t < n_freqs; ++t) {
    const Eigen::Map<const Eigen::Matrix<std::complex<double>, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> abar(
        &transfer[static_cast<std::size_t>(t) * NV * NV], NV, NV);
    // Only a pivot of exactly zero makes Ā(f) singular here: H = Ā⁻¹ is then
    // unbounded, and so is the spectrum.
    Eigen::FullPivLU<Eigen::MatrixXcd> lu(abar);
    lu.setThreshold(0);
    if (!lu.isInvertible()) {
      throw std::domain_error("the model's transfer matrix is singular at " +
                              std::to_string(static_cast<double>(t) / (2.0 * n_freqs)) +
                              " cycles per sample, so its power spectrum is unbounded there");
    }
    const Eigen::MatrixXcd h = lu.inverse();
    // The diagonal of H Σ H*: Σ is real and symmetric.
    const Eigen::MatrixXcd hs = h * sigma;
    for (int32_t i = 0; i < NV; ++i) {
      spectra.values[static_cast<std::size_t>(i) * n_freqs + t] = hs.row(i).dot(h.row(i)).real();
    }
  }
  RaiseFloatingPointFaults();
  return spectra;
}

}  // namespace arflow
