/*
 * Checks the order, series and samples before any arithmetic, then hands the samples to the exact
 * or the fast fit and sets the trial fields on either model. Both CheckFittable forms end in the
 * one on counts. Over several trials the floor is counted in lagged observations; otherwise
 * MinimumSamples gives it. FitExact gathers the exact fit's arrays into a VarModel. Fit reads NT
 * before the samples are moved away.
 */
#include "analysis/model/fit.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "analysis/exact/exact_fit.h"
#include "analysis/exact/minimum_samples.h"
#include "analysis/model/fast_fit.h"

namespace arflow {

void CheckFittable(const Matrix& samples, int32_t order, const Trials& trials) {
  CheckFittable(samples.NR, samples.NC, order, trials);
}

void CheckFittable(int32_t NT, int32_t NV, int32_t order, const Trials& trials) {
  if (order < 1) throw std::invalid_argument("the AR order must be at least 1, not " + std::to_string(order));
  // The store holds order + 1 matrices, Σ and A_1..A_P.
  if (order + 1 > TMatMat::kCapacity) {
    throw std::invalid_argument("the AR order can be at most " + std::to_string(TMatMat::kCapacity - 1) +
                                ", not " + std::to_string(order));
  }
  if (NV < 1) throw std::invalid_argument("there are no series to fit");
  // The trials are checked first, so SpansOf below works on valid lengths.
  CheckTrials(trials, NT, order);
  if (trials.lengths.size() > 1) {
    // Counted in 64 bits so that the product can't wrap: 4 series at order 3 need 4 * 4 = 16
    // lagged observations.
    const int64_t needed = int64_t{NV} * (int64_t{order} + 1);
    const int64_t observations = LaggedObservations(SpansOf(trials, NT), order);
    if (observations < needed) {
      throw std::invalid_argument("too few samples: " + std::to_string(NV) + " series at AR order " +
                                  std::to_string(order) + " need at least " + std::to_string(needed) +
                                  " lagged observations (the samples of each trial after its first " +
                                  std::to_string(order) + "), the " + std::to_string(trials.lengths.size()) +
                                  " trials give " + std::to_string(observations));
    }
    return;
  }
  const int64_t needed = MinimumSamples(NV, order);
  if (NT < needed) {
    throw std::invalid_argument("too few samples: " + std::to_string(NV) + " series at AR order " +
                                std::to_string(order) + " need at least " + std::to_string(needed) +
                                " samples, the data give " + std::to_string(NT));
  }
}

namespace {

VarModel FitExact(Matrix samples, int32_t P, const FitOptions& options) {
  RunObserver observer;
  observer.progress = options.progress;
  observer.step = options.step;
  // FitExactly reads the samples before they are moved into centred_samples below.
  ExactFit exact = FitExactly(samples, P, options.lag_covariance_inverse, observer, options.trials);
  VarModel model = ModelOfFunctions(samples.NC, P, *exact.ACFunc);
  const int32_t lagged = samples.NC * P;
  model.fit.samples = samples.NR;
  model.fit.method = FitMethod::kExact;
  model.fit.variance = std::move(exact.variance);
  if (options.lag_covariance_inverse) {
    // The inverse is (NV P) x (NV P), the lagged series squared.
    model.fit.lag_covariance_inverse = DenseMatrix(lagged, lagged);
    model.fit.lag_covariance_inverse.values = std::move(exact.lag_covariance_inverse);
  }
  model.fit.centred_samples = std::make_shared<const Matrix>(std::move(samples));
  return model;
}

}  // namespace

VarModel Fit(Matrix samples, int32_t order, const FitOptions& options) {
  CheckFittable(samples, order, options.trials);
  // Taken here, since `samples` is moved from in the next statement.
  const int32_t NT = samples.NR;
  VarModel model = options.method == FitMethod::kFast
                       ? FitFast(std::move(samples), order, options.progress, options.trials,
                                 options.lag_covariance_inverse)
                       : FitExact(std::move(samples), order, options);
  model.fit.trials = options.trials;
  // Replaces the count that a fit of one span set (NT - P) with that of every trial.
  model.fit.observations = static_cast<int32_t>(LaggedObservations(SpansOf(options.trials, NT), order));
  return model;
}

}  // namespace arflow
