#pragma once

// The checks of a fitted model in words that tell a user what to do next.

#include <QString>

#include "analysis/model/model_checks.h"

namespace arflow {

// Below this p-value the residuals are taken for not white.
inline constexpr double kWhitenessLevel = 0.05;

// "p = 0.41", two significant digits (three where two would round across
// kWhitenessLevel: "p = 0.0499"); "p < 0.001" below 0.001.
QString PValueText(double p);

// From the adjusted portmanteau test, the one that holds for short series:
// "residuals look white, p = 0.41" or
// "residuals are not white (p < 0.001): try a higher order".
// A p-value that is NaN is said to judge nothing.
QString WhitenessVerdict(const Whiteness& whiteness);

// "stable: every eigenvalue lies inside the unit circle (largest modulus 0.95)"
// or "not stable: an eigenvalue of modulus 1.02 lies on or outside the unit
// circle, so the model describes no stationary process".
QString StabilityVerdict(const Stability& stability);

}  // namespace arflow
