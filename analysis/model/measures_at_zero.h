#pragma once

// The measures at frequency zero from a model, from the tables' own formulas
// at the real transfer matrix Ā(0) = I - Σ_k A_k with the noise variances
// σ_ii. The tables hold 0 on their line of frequency zero, the format's
// convention; the viewer, the CSV and the spectra in memory give these values
// there instead.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/model/var_model.h"
#include "toolkit/real.h"

namespace arflow {

struct MeasuresAtZero {
  int32_t NV = 0;
  // The influence of series `from` on series `to`, element (to-1) NV + (from-1);
  // 0 on the diagonal, as in the tables.
  std::vector<real> icoh;
  std::vector<real> gpdc;  // squared, as in the tables

  real ICoh(int32_t from, int32_t to) const { return icoh[Index(from, to)]; }
  real GPDC(int32_t from, int32_t to) const { return gpdc[Index(from, to)]; }

 private:
  std::size_t Index(int32_t from, int32_t to) const {
    return static_cast<std::size_t>(to - 1) * static_cast<std::size_t>(NV) + static_cast<std::size_t>(from - 1);
  }
};

// ACFunc[1] is Σ and ACFunc[k+1] is A_k, k = 1..P, each NV x NV. A measure
// that the formulas leave undefined is NaN: every measure that divides by a
// noise variance that isn't positive, and iCoh where |Ā_ij(0)| and |Ā_jj(0)|
// are both 0. A gPDC column whose sum is 0 is divided by 1, as in the tables.
MeasuresAtZero ModelMeasuresAtZero(int32_t NV, int32_t P, const TMatMat& ACFunc);

// A measure that the formulas leave undefined is NaN: every measure that
// divides by a noise variance that isn't positive, and iCoh where |Ā_ij(0)|
// and |Ā_jj(0)| are both 0. A gPDC column whose sum is 0 is divided by 1, as
// in the tables.
MeasuresAtZero ModelMeasuresAtZero(const VarModel& model);

}  // namespace arflow
