#pragma once

// The steps of the order table that the exact and the fast table share.

#include <Eigen/Core>
#include <cstdint>

#include "analysis/model/order_selection.h"

namespace arflow {

// Throws std::invalid_argument when max_order < 1 or above LargestMaxOrder.
void CheckMaxOrder(int32_t NT, int32_t NV, int32_t max_order);

// The tables of each fit, for SelectOrder; max_order is checked.
OrderTable ExactOrderTable(const Matrix& samples, int32_t max_order, const RunProgress& progress);
OrderTable FastOrderTable(const Matrix& samples, int32_t max_order, const RunProgress& progress);

// The criteria of order p from the residual covariance of the T
// observations; false when that covariance is not positive definite.
bool Criteria(const Eigen::MatrixXd& sigma, int32_t p, int32_t T, OrderCriteria& row);

}  // namespace arflow
