/*
 * Tests that CheckFittedModel and CheckMeasureTable throw a ModelRefusal whose text names the bad
 * value, where it sits and why the model is refused, and throw nothing for good input. Model
 * builds a two-series order-one model and replaces one entry. Refusal turns each check into one
 * string, so every case compares a single message.
 */
#include "analysis/exact/result_guards.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "analysis/exact/model_refusal.h"

namespace arflow {
namespace {

constexpr real kInf = std::numeric_limits<real>::infinity();
constexpr real kNaN = std::numeric_limits<real>::quiet_NaN();

// NV = 2, P = 1: Sigma the identity and A_1 all 0.5, then one value changed.
std::unique_ptr<TMatMat> Model(int k, int i, int j, real value) {
  auto model = std::make_unique<TMatMat>();
  // Slot 1 holds Sigma and slot 2 holds A_1, both indexed from 1. Model(1, 2, 2, v) sets the
  // variance of series 2, and Model(2, 2, 1, v) sets the weight of series 1 for series 2.
  for (int K = 1; K <= 2; ++K) {
    Create1(2, 2, (*model)[K]);
    for (int I = 1; I <= 2; ++I)
      for (int J = 1; J <= 2; ++J) (*model)[K][I][J] = K == 1 ? (I == J ? 1 : 0) : 0.5;
  }
  (*model)[k][i][j] = value;
  return model;
}

// Only ModelRefusal is caught, so any other exception leaves the test and fails it instead of
// becoming a message.
std::string Refusal(const std::function<void()>& check) {
  try {
    check();
  } catch (const ModelRefusal& refusal) {
    return refusal.what();
  }
  return "";
}

TEST(CheckFittedModel, RefusesANoiseVarianceThatIsNotPositiveOrAValueThatIsNotFinite) {
  struct Case {
    const char* name;
    int k, i, j;
    real value;
    std::string message;
  };
  const std::string why = ": the model can't be estimated from these samples";
  // Zero counts as not positive as well as negative values, and NaN is refused as a variance. The
  // covariance and weight cases are refused only for being not finite.
  const Case cases[] = {
      {"a fitted model", 1, 1, 2, 0.25, ""},
      {"negative variance", 1, 2, 2, -1.5e-15, "the noise variance of series 2 is -1.5000000E-015, not positive" + why},
      {"zero variance", 1, 1, 1, 0, "the noise variance of series 1 is 0.0000000E+000, not positive" + why},
      {"NaN variance", 1, 2, 2, kNaN, "the noise variance of series 2 is Nan, not positive" + why},
      {"infinite covariance", 1, 1, 2, kInf, "the noise covariance of series 1 and series 2 is +Inf" + why},
      {"NaN weight", 2, 2, 1, kNaN, "the weight of series 1 at lag 1 for series 2 is Nan" + why},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto model = Model(c.k, c.i, c.j, c.value);
    EXPECT_EQ(Refusal([&] { CheckFittedModel(2, 1, *model); }), c.message);
  }
}

TEST(CheckMeasureTable, NamesThePairAndTheFrequencyOfAValueThatIsNotFinite) {
  auto table = std::make_unique<TMatMat>();
  for (int T = 1; T <= 16; ++T) {
    Create1(2, 2, (*table)[T]);
    FillChar1((*table)[T], 0.5);
  }
  EXPECT_EQ(Refusal([&] { CheckMeasureTable("iCoh", 2, 16, *table); }), "");
  // Only the frequencies from zero up to one step below Nyquist are written.
  (*table)[9][1][2] = kNaN;
  // Slot T holds frequency (T-1)/16, so slot 9 is 8/16, the Nyquist frequency, and a NaN there is
  // not reported.
  EXPECT_EQ(Refusal([&] { CheckMeasureTable("iCoh", 2, 16, *table); }), "");
  (*table)[4][1][2] = -kInf;
  // Slot 4 is frequency 3/16, and entry [1][2] is reported as [2>1], series 2 acting on series 1.
  EXPECT_EQ(Refusal([&] { CheckMeasureTable("gPDC", 2, 16, *table); }),
            "the gPDC of [2>1] at frequency 3/16 is -Inf: the model can't be estimated from these samples");
}

}  // namespace
}  // namespace arflow
