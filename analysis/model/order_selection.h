#pragma once

// The information criteria of every order from 1 to a largest order, from one
// lagged covariance: sweeping its lag blocks one after another leaves, after
// the block of lag p, the residual covariance of order p in the block of the
// current values. All orders use the same observations t = Pmax+1..NT, so
// that they are comparable (the convention of statsmodels' select_order).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/model/var_model.h"
#include "toolkit/containers.h"
#include "toolkit/progress.h"

namespace arflow {

enum class Criterion { kAic, kBic, kHq, kFpe };

inline constexpr Criterion kCriteria[] = {Criterion::kAic, Criterion::kBic, Criterion::kHq, Criterion::kFpe};

// "aic", "bic", "hq" and "fpe".
std::string_view CriterionName(Criterion criterion);
std::optional<Criterion> ParseCriterion(std::string_view name);

// With T observations, NV series and S = det of the residual covariance
// (residual sum of squares / T):
//   AIC = ln S + 2 p NV^2 / T          BIC = ln S + ln(T) p NV^2 / T
//   HQ  = ln S + 2 ln(ln T) p NV^2 / T FPE = ((T + p NV) / (T - p NV))^NV S
struct OrderCriteria {
  int32_t order = 0;
  double aic = 0;
  double bic = 0;
  double hq = 0;
  double fpe = 0;

  double Value(Criterion criterion) const;
};

struct OrderTable {
  int32_t max_order = 0;
  int32_t observations = 0;         // T = NT - max_order (over K trials, NT - K max_order)
  std::vector<OrderCriteria> rows;  // orders 1, 2, ... in turn
  // Empty when every order up to max_order was estimated; otherwise why the
  // order after the last row could not be, and the table ends there.
  std::string stopped;
  // With `stopped` for a residual covariance that is not positive definite:
  // the series (from 1) that the order predicts exactly, its residual
  // variance lost in rounding, or 0 when no one series is.
  int32_t predicted_exactly = 0;

  // The order at the global minimum of the criterion; on a tie the smaller
  // order. 0 for an empty table.
  int32_t Chosen(Criterion criterion) const;
};

// The largest order that NT samples of NV series allow a table for: each
// order p needs p NV < T = NT - Pmax. 0 when not even order 1 is possible.
int32_t LargestMaxOrder(int32_t NT, int32_t NV);

// The largest order that NT samples of NV series allow a table for and then a
// fit of (MinimumSamples, analysis/exact/minimum_samples.h), and, with
// n_freqs > 0, spectra at n_freqs frequencies too (an order below the FFT
// length 2 n_freqs). 0 when not even order 1 is possible.
int32_t LargestOrderAllowed(int32_t NT, int32_t NV, int32_t n_freqs = 0);

// The largest order compared when none is given: statsmodels' default,
// round(12 (NT / 100)^(1/4)), within LargestOrderAllowed.
int32_t DefaultMaxOrder(int32_t NT, int32_t NV, int32_t n_freqs = 0);

// The same three over trials (analysis/exact/trials.h); without lengths,
// or with one, those above. K trials of NT samples in all: each order p needs
// p NV < T = NT - K Pmax and Pmax below every trial's length; a fit, NV (P+1)
// lagged observations; statsmodels' rule is taken of the shortest trial, the
// span that the lags live in.
int32_t LargestMaxOrder(const Trials& trials, int32_t NT, int32_t NV);
int32_t LargestOrderAllowed(const Trials& trials, int32_t NT, int32_t NV, int32_t n_freqs = 0);
int32_t DefaultMaxOrder(const Trials& trials, int32_t NT, int32_t NV, int32_t n_freqs = 0);

// The table for orders 1..max_order of `samples` (NT x NV; centred on a copy,
// over all NT rows, as the run centres), by the fit `method`; without
// max_order, up to DefaultMaxOrder. The fast table takes one Cholesky factor
// of the lagged block at max_order for every order, its leading blocks being
// those of the lower orders. Throws std::invalid_argument when max_order < 1
// or above LargestMaxOrder (the message names the largest the file allows),
// or, without max_order, when the samples allow no order at all;
// FloatingPointFault for an arithmetic fault.
//
// Over trials, the table of the pooled fit: the common sample leaves out
// the first max_order samples of each trial, T = NT - K max_order.
OrderTable SelectOrder(const Matrix& samples, std::optional<int32_t> max_order, FitMethod method = FitMethod::kExact,
                       const RunProgress& progress = {}, const Trials& trials = {});

}  // namespace arflow
