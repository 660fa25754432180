#pragma once

// The steps of the order table that the exact and the fast table share.

#include <Eigen/Core>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/model/order_selection.h"

namespace arflow {

// Throws std::invalid_argument when max_order < 1 or above LargestMaxOrder.
void CheckMaxOrder(int32_t NT, int32_t NV, int32_t max_order, const Trials& trials = {});

// The tables of each fit, for SelectOrder; max_order and the trials are
// checked.
OrderTable ExactOrderTable(const Matrix& samples, int32_t max_order, const RunProgress& progress,
                           const Trials& trials = {});
OrderTable FastOrderTable(const Matrix& samples, int32_t max_order, const RunProgress& progress,
                          const Trials& trials = {});

// The criteria of order p from the residual covariance of the T
// observations; false when that covariance is not positive definite.
bool Criteria(const Eigen::MatrixXd& sigma, int32_t p, int32_t T, OrderCriteria& row);

// Why order p can't be estimated when its residual covariance is not
// positive definite; with predicted_exactly 0 (no one series is), what to do.
std::string NotPositiveDefinite(int32_t p, int32_t predicted_exactly);

// The series (from 1) whose residual variance in `sigma` is at most 1e-9 of
// its variance `variance[i]` (0-based, on sigma's scale), the smallest such
// share; 0 when there is none.
int32_t PredictedExactly(const Eigen::MatrixXd& sigma, const std::vector<double>& variance);

}  // namespace arflow
