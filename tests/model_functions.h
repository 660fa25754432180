#pragma once

// A model's matrices as the fit's functions ACFunc[1..P+1], for tests that
// compare them element by element, 1-based.

#include <memory>

#include "analysis/model/fit.h"

namespace testing_model {

inline std::unique_ptr<arflow::TMatMat> FunctionsOf(const arflow::VarModel& model) {
  auto functions = std::make_unique<arflow::TMatMat>();
  arflow::ModelToFunctions(model, *functions);
  return functions;
}

}  // namespace testing_model
