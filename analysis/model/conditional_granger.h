#pragma once

// Conditional Granger causality in the time domain of every ordered pair of
// a fitted model: for target i and source j given all the other series,
//   F_{j→i} = ln(Σ̃_ii / Σ_ii),
// Σ̃_ii the noise variance of series i's equation without the P lags of
// series j. Σ̃_ii comes from the model's own lagged covariance, by undoing
// the sweep of j's lag block in i's equation (no refit):
//   Σ̃_ii = Σ_ii + bᵀ W⁻¹ b,
// b = (A_1(i, j), ..., A_P(i, j)) and W the block of j's lags in the inverse
// of the lagged covariance. The test of the restriction b = 0 is the Wald
// test of statsmodels' VARResults.test_causality(caused=i, causing=j):
//   wald = df_resid (Σ̃_ii − Σ_ii) / Σ_ii,  chi-square with P degrees of freedom,
//   f = wald / P,  F with (P, NV df_resid) degrees of freedom ('f' form),
// df_resid = NT − P − NV P, the residual degrees of freedom of one equation.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/model/var_model.h"

namespace arflow {

struct GrangerCausality {
  int32_t series = 0;  // NV
  // Element i * NV + j: source j, target i; 0 on the diagonal, with p-values 1.
  std::vector<double> strength;  // F = ln(Σ̃_ii / Σ_ii)
  std::vector<double> wald;
  std::vector<double> wald_p_value;  // chi-square with df_restrictions
  std::vector<double> f;             // wald / df_restrictions
  std::vector<double> f_p_value;     // F with (df_restrictions, df_denominator)
  int32_t df_restrictions = 0;       // P
  int64_t df_denominator = 0;        // NV (NT − P − NV P)

  std::size_t Index(int32_t target, int32_t source) const {
    return static_cast<std::size_t>(target) * static_cast<std::size_t>(series) + static_cast<std::size_t>(source);
  }
};

// Throws std::invalid_argument for a model not fitted here (no lagged
// covariance), for a single series, or one with no residual degrees of
// freedom (NT − P ≤ NV P), naming the numbers; FloatingPointFault.
GrangerCausality ConditionalGrangerCausality(const VarModel& model);

}  // namespace arflow
