#include "analysis/model/transfer_function.h"

#include <numbers>

#include "toolkit/parallel_for.h"

namespace arflow {

std::vector<std::complex<double>> TransferFunction(const VarModel& model, int32_t n_freqs) {
  const int32_t NV = model.series;
  const int32_t F = n_freqs;
  const int32_t NFreqs = 2 * n_freqs;
  std::vector<std::complex<double>> transfer(static_cast<std::size_t>(F) * NV * NV);
  // Each frequency is summed on its own in a fixed order, so sharing them
  // among threads changes no value.
  ParallelFor(F, [&](int32_t t) {
    std::complex<double>* at = &transfer[static_cast<std::size_t>(t) * NV * NV];
    for (int32_t k = 1; k <= model.order; ++k) {
      // The angle reduced exactly, so that high lags lose no digits.
      const double w = 2 * std::numbers::pi * static_cast<double>(static_cast<int64_t>(t) * k % NFreqs) / NFreqs;
      const std::complex<double> e(std::cos(w), -std::sin(w));
      for (int32_t i = 0; i < NV; ++i)
        for (int32_t j = 0; j < NV; ++j) at[i * NV + j] -= model.coefficients[k - 1](i, j) * e;
    }
    for (int32_t i = 0; i < NV; ++i) at[i * NV + i] += 1.0;
  });
  return transfer;
}

MeasureValues Measures(const VarModel& model, int32_t n_freqs) {
  const int32_t NV = model.series;
  const int32_t F = n_freqs;
  const std::vector<std::complex<double>> transfer = TransferFunction(model, n_freqs);
  MeasureValues values;
  values.icoh.assign(transfer.size(), 0.0);
  values.gpdc.assign(transfer.size(), 0.0);
  for (int32_t t = 0; t < F; ++t) {
    const std::size_t base = static_cast<std::size_t>(t) * NV * NV;
    for (int32_t j = 0; j < NV; ++j) {
      double column = 0;
      for (int32_t k = 0; k < NV; ++k) column += std::norm(transfer[base + k * NV + j]) / model.sigma(k, k);
      const double source = std::norm(transfer[base + j * NV + j]) / model.sigma(j, j);
      for (int32_t i = 0; i < NV; ++i) {
        if (i == j) continue;
        const double target = std::norm(transfer[base + i * NV + j]) / model.sigma(i, i);
        // As in the run's gPDC, a column of zeros gives zeros, not a fault.
        values.icoh[base + i * NV + j] = source + target > 0 ? target / (source + target) : 0;
        values.gpdc[base + i * NV + j] = column > 0 ? target / column : 0;
      }
    }
  }
  return values;
}

}  // namespace arflow
