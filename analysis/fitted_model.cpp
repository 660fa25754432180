/*
 * Checks that samples can be fitted, fits the MVAR model from the lagged autocovariance, and turns
 * a fitted model back into lag functions or residuals. FitModel runs CheckFittable before any
 * arithmetic. It then forms the covariance, sweeps it and copies the noise covariance and
 * coefficients out of the resulting functions. The samples are moved into the model last, and
 * Residuals reads them there through 1-based rows and columns.
 */
#include "analysis/fitted_model.h"

#include <Eigen/Core>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "analysis/minimum_samples.h"

namespace arflow {

void CheckFittable(const Matrix& samples, int32_t P) {
  if (P < 1) throw std::invalid_argument("the AR order must be at least 1, not " + std::to_string(P));
  // The fit stores P+1 functions in a TMatMat: the noise covariance at index 1 and A_1..A_P at
  // 2..P+1, so P+1 must fit its capacity.
  if (P + 1 > TMatMat::kCapacity) {
    throw std::invalid_argument("the AR order can be at most " + std::to_string(TMatMat::kCapacity - 1) +
                                ", not " + std::to_string(P));
  }
  if (samples.NC < 1) throw std::invalid_argument("there are no series to fit");
  const int64_t needed = MinimumSamples(samples.NC, P);
  if (samples.NR < needed) {
    throw std::invalid_argument("too few samples: " + std::to_string(samples.NC) + " series at AR order " +
                                std::to_string(P) + " need at least " + std::to_string(needed) +
                                " samples, the data give " + std::to_string(samples.NR));
  }
}

Matrix CopyOf(const Matrix& samples) {
  Matrix copy;
  Create1(samples.NR, samples.NC, copy);
  for (int32_t T = 1; T <= samples.NR; ++T)
    std::copy_n(samples[T].data(), samples.NC, copy[T].data());
  return copy;
}

FittedModel FitModel(Matrix samples, int32_t P, const RunProgress& progress) {
  CheckFittable(samples, P);
  const int32_t NT = samples.NR;
  const int32_t NV = samples.NC;
  // The progress is split by this share: NT=1000, NV=4, P=5 gives 1000/1020, about 0.98, for the
  // covariance and the rest for the sweep.
  const double covariance_share = static_cast<double>(NT) / (static_cast<double>(NT) + static_cast<double>(NV) * P);
  // Maps a stage's own 0..1 onto start..start+width of the caller's progress; it holds progress by
  // reference, so it is used only within this call.
  auto part = [&progress](double start, double width) -> RunProgress {
    if (!progress) return {};
    return [&progress, start, width](double fraction) { progress(start + width * fraction); };
  };

  FittedModel model;
  model.series = NV;
  model.order = P;
  model.samples = NT;

  Matrix ACMat;
  AutoCov3(samples, ACMat, NT, NV, P, part(0, covariance_share));
  model.variance.resize(NV);
  // The diagonal is read here because AutoCovMatToPartial overwrites ACMat next.
  for (int32_t I = 1; I <= NV; ++I) model.variance[I - 1] = ACMat[I][I];
  AutoCovMatToPartial(ACMat, NV, P, part(covariance_share, 1 - covariance_share));
  const int32_t lagged = NV * P;
  model.lag_covariance_inverse = DenseMatrix(lagged, lagged);
  // After the sweep the lagged block holds minus the inverse, hence the sign; the lagged rows and
  // columns start after the first NV.
  for (int32_t r = 1; r <= lagged; ++r)
    for (int32_t c = 1; c <= lagged; ++c) model.lag_covariance_inverse(r - 1, c - 1) = -ACMat[NV + r][NV + c];
  auto ACFunc = std::make_unique<TMatMat>();
  AutoCovMatToFunc3(NV, P, ACMat, *ACFunc);
  Destroy1(ACMat);

  auto dense = [NV](const Matrix& m) {
    DenseMatrix d(NV, NV);
    for (int32_t I = 1; I <= NV; ++I)
      for (int32_t J = 1; J <= NV; ++J) d(I - 1, J - 1) = m[I][J];
    return d;
  };
  model.sigma = dense((*ACFunc)[1]);
  for (int32_t K = 1; K <= P; ++K) model.coefficients.push_back(dense((*ACFunc)[K + 1]));
  Destroy3(P + 1, *ACFunc);
  // The samples are moved last, after AutoCov3 has read them through the reference.
  model.centred_samples = std::make_shared<const Matrix>(std::move(samples));
  return model;
}

void ModelToFunctions(const FittedModel& model, TMatMat& ACFunc) {
  const int32_t NV = model.series;
  for (int32_t K = 1; K <= model.order + 1; ++K) {
    Create1(NV, NV, ACFunc[K]);
    // Index 1 is the noise covariance; index K from 2 on is A_(K-1), held at coefficients[K-2].
    const DenseMatrix& source = K == 1 ? model.sigma : model.coefficients[K - 2];
    for (int32_t I = 1; I <= NV; ++I)
      for (int32_t J = 1; J <= NV; ++J) ACFunc[K][I][J] = source(I - 1, J - 1);
  }
}

DenseMatrix Residuals(const FittedModel& model) {
  using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  const Matrix& X = *model.centred_samples;
  const int32_t NV = model.series;
  const int32_t P = model.order;
  const int32_t count = model.samples - P;

  // [A_1 ... A_P] times the stacked past (x(t-1); ...; x(t-P)), taken in
  // blocks of samples so that the stacked past never fills memory.
  RowMajor B(NV, static_cast<Eigen::Index>(NV) * P);
  for (int32_t k = 0; k < P; ++k)
    for (int32_t i = 0; i < NV; ++i)
      for (int32_t j = 0; j < NV; ++j) B(i, static_cast<Eigen::Index>(k) * NV + j) = model.coefficients[k](i, j);

  // Keeps the stacked past at 1024 rows of NV*P: count 2500 runs as 1024, 1024 and 452 rows.
  constexpr int32_t kBlock = 1024;
  DenseMatrix residuals(count, NV);
  RowMajor past(kBlock, B.cols());
  for (int32_t first = 0; first < count; first += kBlock) {
    const int32_t rows = std::min(kBlock, count - first);
    for (int32_t r = 0; r < rows; ++r) {
      const int32_t T = P + 1 + first + r;  // 1-based sample
      for (int32_t k = 1; k <= P; ++k)
        for (int32_t j = 0; j < NV; ++j) past(r, static_cast<Eigen::Index>(k - 1) * NV + j) = X[T - k][j + 1];
    }
    // Writes straight into the residuals' rows, taking DenseMatrix's values as row-major, as NV
    // contiguous values per row.
    Eigen::Map<RowMajor> block(&residuals(first, 0), rows, NV);
    block.noalias() = -past.topRows(rows) * B.transpose();
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t j = 0; j < NV; ++j) block(r, j) += X[P + 1 + first + r][j + 1];
  }
  return residuals;
}

}  // namespace arflow
