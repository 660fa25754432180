#include "analysis/mvar_fit.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "toolkit/column_statistics.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/sweep.h"

namespace arflow {

SweepFailure::SweepFailure(int32_t index, bool below_floor, const std::string& explanation)
    : ModelRefusal(below_floor ? "Failed partial inverse sweep# " + std::to_string(index) + "\n" + explanation
                                     : explanation),
      index_(index) {}

namespace {

// The lagged covariance is NT rank-one updates of a triangle that may be far
// larger than the cache. The samples are taken kChunk at a time and the
// triangle tile by tile, so that each tile stays in cache for a whole chunk.
// Every element still receives its products one sample at a time in time
// order, each sum rounded to double when stored, so the result is the same to
// the bit as one full update per sample.
constexpr int32_t kChunk = 64;
constexpr int32_t kTile = 96;

// Row c (0-based) of the chunk is the stacked vector of sample first+c,
// 1-based: X(T) in elements 1..NV, X(T-1) in NV+1..2NV, and so on.
class StackedChunk {
 public:
  explicit StackedChunk(int32_t dim)
      : stride_(static_cast<std::size_t>(dim) + 1), values_(kChunk * stride_) {}

  void Gather(const Matrix& X, int32_t NV, int32_t P, int32_t first, int32_t count) {
    for (int32_t c = 0; c < count; ++c) {
      real* v = Row(c);
      const int32_t T = first + c;
      for (int32_t lag = 0; lag <= P; ++lag)
        for (int32_t I = 1; I <= NV; ++I) v[lag * NV + I] = X[T - lag][I];
    }
  }

  // Element 0 of each row is unused, so that the row reads 1-based.
  real* Row(int32_t c) { return &values_[static_cast<std::size_t>(c) * stride_]; }
  const real* Row(int32_t c) const { return &values_[static_cast<std::size_t>(c) * stride_]; }

 private:
  std::size_t stride_;
  std::vector<real> values_;
};

void AddLaggedProducts(const StackedChunk& chunk, int32_t count, int32_t dim, Matrix& S) {
  for (int32_t i0 = 1; i0 <= dim; i0 += kTile) {
    const int32_t i1 = std::min(i0 + kTile - 1, dim);
    for (int32_t j0 = i0; j0 <= dim; j0 += kTile) {
      const int32_t j1 = std::min(j0 + kTile - 1, dim);
      for (int32_t c = 0; c < count; ++c) {
        const real* v = chunk.Row(c);
        for (int32_t i = i0; i <= i1; ++i) {
          // Widening a double is exact, so v[i] can stay a double operand.
          const real vi = v[i];
          PVector& row = S[i];
          for (int32_t j = std::max(j0, i); j <= j1; ++j) {
            row[j] = static_cast<real>(static_cast<long double>(v[j]) * vi + row[j]);
          }
        }
      }
    }
  }
}

std::string WhyNotSwept(int32_t NV, int32_t index, real unswept_diagonal) {
  const int32_t series = (index - 1) % NV + 1;
  if (std::fabs(static_cast<long double>(unswept_diagonal)) < EPS2) {
    return "series " + std::to_string(series) + " is constant";
  }
  const int32_t lag = (index - 1) / NV;
  return "series " + std::to_string(series) + " at lag " + std::to_string(lag) +
         " is a linear combination of the other series (an average reference does this): leave one series out";
}

}  // namespace

void AutoCov3(Matrix& X, Matrix& ACMat, int32_t NT, int32_t NV, int32_t P, const RunProgress& progress) {
  const int32_t dim = NV * (P + 1);
  if (ACMat.NR == 0) Create1(dim, dim, ACMat);
  FillChar1(ACMat, 0.0);
  SubtractColumnMeans(X);

  ClearFloatingPointFaults();
  StackedChunk chunk(dim);
  for (int32_t first = P + 1; first <= NT; first += kChunk) {
    const int32_t count = std::min(kChunk, NT - first + 1);
    chunk.Gather(X, NV, P, first, count);
    AddLaggedProducts(chunk, count, dim, ACMat);
    if (progress) progress(static_cast<double>(first + count - 1) / NT);
  }
  for (int32_t I = 1; I <= dim; ++I) {
    ACMat[I][I] = static_cast<real>(ACMat[I][I] / static_cast<long double>(NT));
    for (int32_t J = I + 1; J <= dim; ++J) {
      ACMat[I][J] = static_cast<real>(ACMat[I][J] / static_cast<long double>(NT));
      ACMat[J][I] = ACMat[I][J];
    }
  }
  RaiseFloatingPointFaults();
}

void SweepLaggedIndex(Matrix& ACMat, int32_t NV, int32_t index, real unswept_diagonal) {
  const long double pivot = ACMat[index][index];
  // An exact combination leaves a pivot of the order of the rounding of the
  // covariance, a small multiple of 1e-16 of its diagonal; a recorded series
  // keeps a residue far above 1e-12 (a 16-bit recording's quantisation alone
  // keeps it above 7e-11). A pivot below the floor is left to Sweep, which
  // refuses it with its own message.
  if (std::fabs(pivot) >= EPS2 && pivot < kRelativePivotFloor * unswept_diagonal) {
    throw SweepFailure(index, false, WhyNotSwept(NV, index, unswept_diagonal));
  }
  if (!Sweep(index, -1, ACMat)) throw SweepFailure(index, true, WhyNotSwept(NV, index, unswept_diagonal));
}

void AutoCovMatToPartial(Matrix& ACMat, int32_t NV, int32_t P, const RunProgress& progress) {
  const int32_t dim = NV * (P + 1);
  std::vector<real> unswept_diagonal(static_cast<std::size_t>(dim) + 1);
  for (int32_t I = NV + 1; I <= dim; ++I) unswept_diagonal[I] = ACMat[I][I];
  for (int32_t I = NV + 1; I <= dim; ++I) {
    SweepLaggedIndex(ACMat, NV, I, unswept_diagonal[I]);
    if (progress) progress(static_cast<double>(I - NV) / (dim - NV));
  }
  for (int32_t I = 1; I <= dim; ++I)
    for (int32_t J = I + 1; J <= dim; ++J) ACMat[J][I] = ACMat[I][J];
}

void AutoCovMatToFunc3(int32_t NV, int32_t P, const Matrix& ACMat, TMatMat& ACFunc) {
  for (int32_t K = 1; K <= P + 1; ++K) Create1(NV, NV, ACFunc[K]);
  for (int32_t K = 1; K <= P + 1; ++K)
    for (int32_t I = 1; I <= NV; ++I)
      for (int32_t J = 1; J <= NV; ++J) ACFunc[K][I][J] = ACMat[I][(K - 1) * NV + J];
}

}  // namespace arflow
