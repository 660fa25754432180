/*
 * Computes each series' auto power spectrum, the diagonal of H Σ H* at each frequency of the
 * model's response. The values are stored series-major, the value of series i at frequency t being
 * values[i * n_freqs + t]. Floating-point faults are cleared before and raised after the whole
 * computation.
 */
#include "analysis/model/power_spectra.h"

#include <Eigen/Dense>
#include <complex>
#include <vector>

#include "analysis/model/frequency_response.h"
#include "toolkit/floating_point_faults.h"

namespace arflow {

PowerSpectra PowerSpectraOf(const VarModel& model, int32_t n_freqs) {
  const int32_t NV = model.series;
  ClearFloatingPointFaults();
  PowerSpectra spectra;
  spectra.NV = NV;
  spectra.n_freqs = n_freqs;
  spectra.values.resize(static_cast<std::size_t>(NV) * n_freqs);
  // A model with no series or no frequencies returns at once, without computing the response.
  if (NV <= 0 || n_freqs <= 0) return spectra;

  const FrequencyResponse response = FrequencyResponseOf(model, n_freqs);
  Eigen::MatrixXd sigma(NV, NV);
  for (int32_t i = 0; i < NV; ++i)
    for (int32_t j = 0; j < NV; ++j) sigma(i, j) = model.sigma(i, j);
  using RowMajor = Eigen::Matrix<std::complex<double>, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  for (int32_t t = 0; t < n_freqs; ++t) {
    const Eigen::Map<const RowMajor> h(&response.h[response.Index(t, 0, 0)], NV, NV);
    // The diagonal of H Σ H*: Σ is real and symmetric.
    const Eigen::MatrixXcd hs = h * sigma;
    for (int32_t i = 0; i < NV; ++i) {
      // Eigen's complex dot conjugates its first argument, so this gives the conjugate of (H Σ
      // H*)_ii. That value is real for a symmetric Σ, so its real part is the spectrum.
      spectra.values[static_cast<std::size_t>(i) * n_freqs + t] = hs.row(i).dot(h.row(i)).real();
    }
  }
  RaiseFloatingPointFaults();
  return spectra;
}

}  // namespace arflow
