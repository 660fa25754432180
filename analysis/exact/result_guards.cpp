/*
 * Guards the fitted model and the measure tables before they are written. Each check scans in a
 * fixed order and throws ModelRefusal at the first bad value, naming where it is and its
 * ValueText, and ending with kCantEstimate.
 */
#include "analysis/exact/result_guards.h"

#include <cmath>
#include <string>

#include "analysis/exact/connectivity_table_writer.h"
#include "analysis/exact/model_refusal.h"
#include "toolkit/value_text.h"

namespace arflow {
namespace {

// Ends every refusal that these guards throw.
const char* const kCantEstimate = ": the model can't be estimated from these samples";

// Drops any leading spaces of the text, so the value follows "is " directly.
std::string Trimmed(std::string text) { return text.substr(text.find_first_not_of(' ')); }

}  // namespace

// The variances are all tested before any other element, so a non-positive or NaN variance is
// reported even when a weight is also not finite; an infinite variance passes this loop and is
// caught by the next.
void CheckFittedModel(int32_t NV, int32_t P, const TMatMat& ACFunc) {
  const Matrix& sigma = ACFunc[1];
  for (int32_t I = 1; I <= NV; ++I) {
    // Written as !(x > 0) so that a NaN is refused here too.
    if (!(sigma[I][I] > 0)) {
      throw ModelRefusal("the noise variance of series " + std::to_string(I) + " is " +
                         Trimmed(ValueText(sigma[I][I])) + ", not positive" + kCantEstimate);
    }
  }
  // K = 1 is Sigma and K = k+1 is A_k, so the lag named is K-1: a NaN at ACFunc[3][2][4] reads
  // "the weight of series 4 at lag 2 for series 2".
  for (int32_t K = 1; K <= P + 1; ++K) {
    for (int32_t I = 1; I <= NV; ++I) {
      for (int32_t J = 1; J <= NV; ++J) {
        if (std::isfinite(ACFunc[K][I][J])) continue;
        const std::string where = K == 1 ? "the noise covariance of series " + std::to_string(I) + " and series " +
                                               std::to_string(J)
                                         : "the weight of series " + std::to_string(J) + " at lag " +
                                               std::to_string(K - 1) + " for series " + std::to_string(I);
        throw ModelRefusal(where + " is " + Trimmed(ValueText(ACFunc[K][I][J])) + kCantEstimate);
      }
    }
  }
}

// The frequency is named as T-1 over NFreqs: with NFreqs = 8, T = 4 reads "3/8".
void CheckMeasureTable(const char* measure, int32_t NV, int32_t NFreqs, const TMatMat& values) {
  for (int32_t T = 1; T <= NFreqs / 2; ++T) {
    for (int32_t I = 1; I <= NV; ++I) {
      for (int32_t J = 1; J <= NV; ++J) {
        if (std::isfinite(values[T][I][J])) continue;
        // Element [I][J] is the influence of J on I, the column "[J>I]".
        throw ModelRefusal(std::string("the ") + measure + " of " + PairLabel(J, I) + " at frequency " +
                           std::to_string(T - 1) + "/" + std::to_string(NFreqs) + " is " +
                           Trimmed(ValueText(values[T][I][J])) + kCantEstimate);
      }
    }
  }
}

}  // namespace arflow
