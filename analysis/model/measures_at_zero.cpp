#include "analysis/model/measures_at_zero.h"

#include <cmath>
#include <complex>
#include <limits>

#include "analysis/model/transfer_function.h"
#include "toolkit/floating_point_faults.h"

namespace arflow {

namespace {

constexpr real kUndefined = std::numeric_limits<real>::quiet_NaN();

}  // namespace

MeasuresAtZero ModelMeasuresAtZero(const VarModel& model) {
  const int32_t NV = model.series;
  const std::size_t n = static_cast<std::size_t>(NV);
  MeasuresAtZero zero{NV, std::vector<real>(n * n, 0.0), std::vector<real>(n * n, 0.0)};

  // Ā(0) from the model's transfer function, which is real there; the
  // ratios in long double, rounded once.
  const std::vector<std::complex<double>> transfer = TransferFunction(model, 1);
  std::vector<real> abar(n * n);
  for (std::size_t e = 0; e < n * n; ++e) abar[e] = transfer[e].real();
  const auto sigma = [&model](int32_t i) { return model.sigma(i - 1, i - 1); };
  const auto positive = [&](int32_t i) { return sigma(i) > 0 && std::isfinite(sigma(i)); };
  // |Ā_ij|² / σ_ii.
  const auto weighted = [&](int32_t i, int32_t j) -> long double {
    const long double a = abar[(i - 1) * n + (j - 1)];
    return a * a / sigma(i);
  };
  bool everyVariancePositive = true;
  for (int32_t i = 1; i <= NV; ++i) everyVariancePositive = everyVariancePositive && positive(i);

  for (int32_t j = 1; j <= NV; ++j) {
    long double column = 0;
    if (everyVariancePositive)
      for (int32_t k = 1; k <= NV; ++k) column += weighted(k, j);
    if (!(column > 0)) column = 1;
    for (int32_t i = 1; i <= NV; ++i) {
      if (i == j) continue;
      const std::size_t at = (i - 1) * n + (j - 1);
      real icoh = kUndefined;
      if (positive(i) && positive(j)) {
        const long double RI = weighted(i, j);
        const long double RJ = weighted(j, j);
        if (RJ + RI > 0) icoh = static_cast<real>(RI / (RJ + RI));
      }
      const real gpdc = everyVariancePositive ? static_cast<real>(weighted(i, j) / column) : kUndefined;
      zero.icoh[at] = std::isfinite(icoh) ? icoh : kUndefined;
      zero.gpdc[at] = std::isfinite(gpdc) ? gpdc : kUndefined;
    }
  }
  // A variance so small that a ratio overflows has left its NaN above; the
  // flag it raised must not be taken later for a fault of the caller's work.
  ClearFloatingPointFaults();
  return zero;
}

}  // namespace arflow
