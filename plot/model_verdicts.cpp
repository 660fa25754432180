/*
 * Turns the results of a fitted model's checks into sentences for the user. A p-value is printed
 * with just enough digits to agree with the whiteness level, and the whiteness and stability
 * verdicts each pick one of their sentences from the check's fields.
 */
#include "plot/model_verdicts.h"

#include <cmath>

namespace arflow {

namespace {

// Two significant digits, three where two would round across the level, so
// that the number never contradicts the verdict beside it.
QString Digits(double p) {
  const QString two = QString::number(p, 'g', 2);
  // For p = 0.0496, two digits give 0.05, which is not below the level while p is, so three digits
  // are shown instead: 0.0496.
  return (two.toDouble() < kWhitenessLevel) == (p < kWhitenessLevel) ? two : QString::number(p, 'g', 3);
}

}  // namespace

QString PValueText(double p) {
  if (p < 0.001) return QStringLiteral("p < 0.001");
  return QStringLiteral("p = ") + Digits(p);
}

QString WhitenessVerdict(const Whiteness& whiteness) {
  const double p = whiteness.p_value_adjusted;
  // NaN would fail both comparisons below and be called not white, so it is caught first.
  if (std::isnan(p)) return QStringLiteral("the whiteness of the residuals can't be judged (no p-value)");
  if (p >= kWhitenessLevel) return QStringLiteral("residuals look white, ") + PValueText(p);
  return QStringLiteral("residuals are not white (") + PValueText(p) + QStringLiteral("): try a higher order");
}

QString StabilityVerdict(const Stability& stability) {
  const QString modulus = QString::fromStdString(ModulusText(stability.largest_modulus));
  if (stability.stable) {
    return QStringLiteral("stable: every eigenvalue lies inside the unit circle (largest modulus ") + modulus +
           QStringLiteral(")");
  }
  return QStringLiteral("not stable: an eigenvalue of modulus ") + modulus +
         QStringLiteral(" lies on or outside the unit circle, so the model describes no stationary process");
}

}  // namespace arflow
