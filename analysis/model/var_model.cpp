/*
 * Converts between VarModel and the 1-based ACFunc matrices, copies sample matrices, names fit
 * methods and computes a fitted model's residuals. Residuals walks each trial span. It fills the
 * stacked lagged samples up to 1024 rows at a time, multiplies them by [A_1 ... A_P] transposed
 * and adds the current sample, so the rows come out trial after trial.
 */
#include "analysis/model/var_model.h"

#include <Eigen/Core>
#include <algorithm>

namespace arflow {

Matrix CopyOf(const Matrix& samples) {
  Matrix copy;
  Create1(samples.NR, samples.NC, copy);
  for (int32_t T = 1; T <= samples.NR; ++T)
    std::copy_n(samples[T].data(), samples.NC, copy[T].data());
  return copy;
}

const char* FitMethodName(FitMethod method) { return method == FitMethod::kFast ? "fast" : "exact"; }

void ModelToFunctions(const VarModel& model, TMatMat& ACFunc) {
  const int32_t NV = model.series;
  for (int32_t K = 1; K <= model.order + 1; ++K) {
    Create1(NV, NV, ACFunc[K]);
    // ACFunc[1] takes Σ and ACFunc[K] takes A_{K-1}: with P = 2, [2] holds A_1 and [3] holds A_2.
    const DenseMatrix& source = K == 1 ? model.sigma : model.coefficients[K - 2];
    for (int32_t I = 1; I <= NV; ++I)
      for (int32_t J = 1; J <= NV; ++J) ACFunc[K][I][J] = source(I - 1, J - 1);
  }
}

VarModel ModelOfFunctions(int32_t NV, int32_t P, const TMatMat& ACFunc) {
  VarModel model;
  model.series = NV;
  model.order = P;
  auto dense = [NV](const Matrix& m) {
    DenseMatrix d(NV, NV);
    for (int32_t I = 1; I <= NV; ++I)
      for (int32_t J = 1; J <= NV; ++J) d(I - 1, J - 1) = m[I][J];
    return d;
  };
  model.sigma = dense(ACFunc[1]);
  for (int32_t K = 1; K <= P; ++K) model.coefficients.push_back(dense(ACFunc[K + 1]));
  return model;
}

DenseMatrix Residuals(const VarModel& model) {
  using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  // Dereferenced without a check, so only a model fitted here has samples to use.
  const Matrix& X = *model.fit.centred_samples;
  const int32_t NV = model.series;
  const int32_t P = model.order;
  const std::vector<TrialSpan> spans = SpansOf(model.fit.trials, model.fit.samples);
  const auto count = static_cast<int32_t>(LaggedObservations(spans, P));

  // [A_1 ... A_P] times the stacked past (x(t-1); ...; x(t-P)), taken in
  // blocks of samples so that the stacked past never fills memory.
  RowMajor B(NV, static_cast<Eigen::Index>(NV) * P);
  // Column k*NV + j of B weights series j at lag k+1, matching column (k-1)*NV + j of `past`
  // below.
  for (int32_t k = 0; k < P; ++k)
    for (int32_t i = 0; i < NV; ++i)
      for (int32_t j = 0; j < NV; ++j) B(i, static_cast<Eigen::Index>(k) * NV + j) = model.coefficients[k](i, j);

  constexpr int32_t kBlock = 1024;
  DenseMatrix residuals(count, NV);
  RowMajor past(kBlock, B.cols());
  int32_t done = 0;  // the residual rows of the trials before
  for (const TrialSpan& span : spans) {
    const int32_t trial_count = span.length - P;
    // A span of 2500 samples at P = 4 gives 2496 rows, in blocks of 1024, 1024 and 448.
    for (int32_t first = 0; first < trial_count; first += kBlock) {
      const int32_t rows = std::min(kBlock, trial_count - first);
      for (int32_t r = 0; r < rows; ++r) {
        const int32_t T = span.first + P + first + r;  // 1-based sample
        for (int32_t k = 1; k <= P; ++k)
          for (int32_t j = 0; j < NV; ++j) past(r, static_cast<Eigen::Index>(k - 1) * NV + j) = X[T - k][j + 1];
      }
      // Maps the residual rows themselves, so the product is written in place at the trial's
      // offset plus the block's.
      Eigen::Map<RowMajor> block(&residuals(done + first, 0), rows, NV);
      // The prediction goes in negated first, and adding x(t) afterwards leaves the residual.
      block.noalias() = -past.topRows(rows) * B.transpose();
      for (int32_t r = 0; r < rows; ++r)
        for (int32_t j = 0; j < NV; ++j) block(r, j) += X[span.first + P + first + r][j + 1];
    }
    done += trial_count;
  }
  return residuals;
}

}  // namespace arflow
