#include "analysis/frequency_zero.h"

#include <cmath>
#include <limits>

#include "toolkit/floating_point_faults.h"

namespace arflow {

namespace {

constexpr real kUndefined = std::numeric_limits<real>::quiet_NaN();

real& AtZero(ConnectivityTable& table, int32_t from, int32_t to) {
  return table.values[(static_cast<std::size_t>(from - 1) * table.NV + (to - 1)) * table.NumLines];
}

}  // namespace

MeasuresAtZero ModelMeasuresAtZero(int32_t NV, int32_t P, const TMatMat& ACFunc) {
  const std::size_t n = static_cast<std::size_t>(NV);
  MeasuresAtZero zero{NV, std::vector<real>(n * n, 0.0), std::vector<real>(n * n, 0.0)};

  // Ā(0) summed in long double and stored as a double, as the run stores the
  // transfer matrices; the ratios in long double, rounded once.
  std::vector<real> abar(n * n);
  for (int32_t i = 1; i <= NV; ++i) {
    for (int32_t j = 1; j <= NV; ++j) {
      long double sum = i == j ? 1.0L : 0.0L;
      for (int32_t k = 1; k <= P; ++k) sum -= ACFunc[k + 1][i][j];
      abar[(i - 1) * n + (j - 1)] = static_cast<real>(sum);
    }
  }
  const Matrix& sigma = ACFunc[1];
  const auto positive = [&](int32_t i) { return sigma[i][i] > 0 && std::isfinite(sigma[i][i]); };
  // |Ā_ij|² / σ_ii.
  const auto weighted = [&](int32_t i, int32_t j) -> long double {
    const long double a = abar[(i - 1) * n + (j - 1)];
    return a * a / sigma[i][i];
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

void SetFrequencyZero(const MeasuresAtZero& zero, ConnectivityTable* icoh, ConnectivityTable* gpdc) {
  if (icoh && icoh->NumLines == 0) icoh = nullptr;
  if (gpdc && gpdc->NumLines == 0) gpdc = nullptr;
  for (int32_t from = 1; from <= zero.NV; ++from) {
    for (int32_t to = 1; to <= zero.NV; ++to) {
      if (from == to) continue;
      if (icoh) AtZero(*icoh, from, to) = zero.ICoh(from, to);
      if (gpdc) AtZero(*gpdc, from, to) = zero.GPDC(from, to);
    }
  }
}

void ClearFrequencyZero(ConnectivityTable& table) {
  if (table.NumLines == 0) return;
  for (int32_t from = 1; from <= table.NV; ++from)
    for (int32_t to = 1; to <= table.NV; ++to)
      if (from != to) AtZero(table, from, to) = kUndefined;
}

}  // namespace arflow
