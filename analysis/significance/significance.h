#pragma once

// Which links are significant: the asymptotic null threshold, p-value and
// confidence interval of iCoh and gPDC at every pair and frequency, from the
// fit alone (docs/significance.md derives them).
//
// For the pair j -> i at frequency f, a = (Re A_ij(f), Im A_ij(f)) is linear
// in the coefficients a_ij(1..P), whose estimates have covariance
// Gamma^-1 (x) Sigma / N (N = NT - P residuals, over trials the pooled
// lagged observations), so N cov(a) = M sigma_ii with
// M = C G_j C' (C the 2 x P cosines and sines, G_j the lag block of series j
// in Gamma^-1). Both measures are |A_ij|^2 / sigma_ii over a denominator D:
// the sum over every target k of |A_kj|^2 / sigma_kk for gPDC, over the
// target i and the source j alone for iCoh. PDC, |A_ij|^2 over the sum of
// |A_kj|^2, is gPDC's construction with unit weights, its M scaled by
// sigma_ii. Then
//   null:     N measure -> l1 X1 + l2 X2, l the eigenvalues of M / D;
//   interval: measure +- z(1 - alpha/2) sqrt(gamma^2 / N), gamma^2 the delta
//             method's variance, from the measure's gradient in the
//             coefficients and in the noise variances
//             (N cov(sigma_kk, sigma_ll) = 2 sigma_kl^2), clipped to [0, 1].

#include <cstdint>
#include <vector>

#include "analysis/model/var_model.h"

namespace arflow {

// One statistic at every frequency t = 0..F-1 (t / (2F) cycles per sample),
// target i and source j (0-based): element (t * NV + i) * NV + j. The
// diagonal holds 0 for values and thresholds, NaN for p-values and bounds.
struct MeasureStatistics {
  std::vector<double> value;
  std::vector<double> threshold;  // the null's (1 - alpha) quantile, as a measure value
  std::vector<double> p_value;    // of the value under the null
  std::vector<double> low;        // the (1 - alpha) confidence interval
  std::vector<double> high;
};

struct Significance {
  int32_t series = 0;       // NV
  int32_t frequencies = 0;  // F = n_freqs
  int32_t observations = 0; // N = NT - P, over trials the fit's observations
  double alpha = 0;
  MeasureStatistics icoh;
  MeasureStatistics gpdc;
  // With with_pdc: PDC, gPDC's construction with unit weights (Baccalá et
  // al. 2013), the null's eigenvalues those of M sigma_ii / D; else empty.
  MeasureStatistics pdc;

  std::size_t Index(int32_t t, int32_t i, int32_t j) const {
    return (static_cast<std::size_t>(t) * series + i) * series + j;
  }
};

// Throws std::invalid_argument for alpha outside (0, 0.5] and when the
// lagged covariance of the model can't be inverted (a pair's M is not
// positive semidefinite or D vanishes).
// The statistics at the n_freqs frequencies of the tables.
Significance AsymptoticSignificance(const VarModel& model, int32_t n_freqs, double alpha, bool with_pdc = false);

}  // namespace arflow
