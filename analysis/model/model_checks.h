#pragma once

// Checks of a fitted model: stability, whiteness of the residuals and the
// share of each series' variance that the model explains.

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/model/var_model.h"

namespace arflow {

// The eigenvalues of the NV*P companion matrix [A_1 ... A_P; I 0]
// (analysis/model/companion_eigenvalues.h). The model is stable, its process
// stationary, when every one lies inside the unit circle.
struct Stability {
  // Largest modulus first: every eigenvalue, or the kLargestEigenvaluesListed
  // of largest modulus (EigenvalueList).
  std::vector<std::complex<double>> eigenvalues;
  double largest_modulus = 0;
  bool stable = false;
};

// Up to this NV*P the full list costs little (a few tens of milliseconds);
// above it the full eigendecomposition grows as (NV P)^3 while stability
// needs only the largest modulus.
constexpr int32_t kAllEigenvaluesUpTo = 512;
constexpr int32_t kLargestEigenvaluesListed = 64;

// kAll: every eigenvalue for any NV*P. kLargest: every eigenvalue up to
// NV*P = kAllEigenvaluesUpTo, above it the kLargestEigenvaluesListed of
// largest modulus by Arnoldi iteration (the full decomposition only should
// that iteration not converge).
enum class EigenvalueList { kLargest, kAll };

Stability CheckStability(const VarModel& model, EigenvalueList list = EigenvalueList::kLargest);

// A modulus in digits that tell it from 1: three significant digits, or,
// within 0.01 of 1, decimals to two digits past the first that differs from
// 1 ("0.953", "0.99988", "1.00000015"), trailing zeros left out.
std::string ModulusText(double modulus);

// The portmanteau test of the residuals (T = NT - P of them, their means
// removed): with C_h = (1/T) sum_t e_t e_(t-h)',
//   Q = T sum_(h=1..H) tr(C_h' C_0^-1 C_h C_0^-1),
//   Q_adjusted = T^2 sum_(h=1..H) tr(...) / (T - h),
// each against chi-square with NV^2 (H - P) degrees of freedom. Small
// p-values say the residuals are not white: the order is too low.
struct Whiteness {
  int32_t lags = 0;  // H
  double q = 0;
  double q_adjusted = 0;
  int32_t df = 0;
  double p_value = 0;
  double p_value_adjusted = 0;
};

// max(2P, 20).
int32_t DefaultWhitenessLags(int32_t P);

// Throws std::invalid_argument when lags <= P or lags >= T.
//
// Over trials, the residuals of every trial, their lags inside it: C_h sums
// the pairs h apart within each trial, T is the pooled residuals, the
// adjusted sum divides each term by the pairs h apart (T - K h where every
// trial has them), and the mean removed is that of all residuals. Throws
// when no trial has more than `lags` residuals.
Whiteness TestWhiteness(const VarModel& model, int32_t lags);

// Whether some trial (the recording) has more than `lags` residuals, as the
// test needs.
bool WhitenessTestable(const VarModel& model, int32_t lags);

// 1 - sigma_ii / var x_i for each series, both over the fitted samples.
std::vector<double> ExplainedVariance(const VarModel& model);

}  // namespace arflow
