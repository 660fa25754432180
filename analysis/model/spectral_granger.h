#pragma once

// Spectral Granger causality (Geweke 1982) of every ordered pair, each from
// the model of the pair alone: for target i and source j, the model of
// (x_i, x_j) fitted to the same centred samples at the same order and by the
// same method as `model`, and from its Σ, H and S = H Σ Hᴴ
//   f_{j→i}(f) = ln(S_ii / (S_ii − (Σ_jj − Σ_ij² / Σ_ii) |H_ij|²)).
// Its mean over the whole circle of frequencies is the time-domain Granger
// causality of the pair, ln(σ² / Σ_ii) with σ² the innovation variance of
// x_i alone.

#include <cstdint>
#include <vector>

#include "analysis/model/var_model.h"

namespace arflow {

// Element (t * NV + i) * NV + j is f_{j→i} at frequency t / (2 n_freqs); 0 on
// the diagonal. Throws std::invalid_argument for a model not fitted here (no
// samples to fit the pairs to), what Fit throws for a pair, std::domain_error
// where a pair's transfer matrix is singular, and FloatingPointFault.
std::vector<double> SpectralGrangerCausality(const VarModel& model, int32_t n_freqs);

}  // namespace arflow
