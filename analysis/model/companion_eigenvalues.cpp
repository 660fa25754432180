#include "analysis/model/companion_eigenvalues.h"

#include <Eigen/Core>
// GCC 12 takes Eigen's freeing of a temporary inside Spectra's eigenvectors
// of the Hessenberg matrix for a use after free; it is none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#include <Spectra/GenEigsSolver.h>
#pragma GCC diagnostic pop
#include <Eigen/Eigenvalues>
#include <Eigen/QR>
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

#include "analysis/fast/serial_blas.h"

// LAPACK's double-shift QR on an upper Hessenberg matrix; LAPACKE does not
// wrap it. wantt and wantz false: the eigenvalues alone.
extern "C" void dlahqr_(const lapack_logical* wantt, const lapack_logical* wantz, const lapack_int* n,
                        const lapack_int* ilo, const lapack_int* ihi, double* h, const lapack_int* ldh, double* wr,
                        double* wi, const lapack_int* iloz, const lapack_int* ihiz, double* z, const lapack_int* ldz,
                        lapack_int* info);

namespace arflow {

namespace {

using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// [A_1 ... A_P], NV x NV*P: the companion matrix's first block row.
RowMajor FirstBlockRow(const VarModel& model) {
  const Eigen::Index NV = model.series;
  RowMajor row(NV, NV * model.order);
  for (int32_t k = 0; k < model.order; ++k) {
    const DenseMatrix& A = model.coefficients[static_cast<std::size_t>(k)];
    row.middleCols(k * NV, NV) = Eigen::Map<const RowMajor>(A.values.data(), NV, NV);
  }
  return row;
}

// Largest modulus first; among equal moduli (a conjugate pair) the larger
// imaginary part first, so that the order does not depend on the solver.
void SortByModulus(std::vector<std::complex<double>>& values) {
  std::stable_sort(values.begin(), values.end(), [](std::complex<double> a, std::complex<double> b) {
    const double modulus_a = std::abs(a), modulus_b = std::abs(b);
    if (modulus_a != modulus_b) return modulus_a > modulus_b;
    return a.imag() > b.imag();
  });
}

// The formed matrix's columns an odd number of 64-byte cache lines apart.
// At a stride of a power of two (NV*P of 256 or 512) one row's elements of
// every column fall in one cache set, and the reduction and the sweeps, which
// walk along rows, ran at half speed (dgeev on 512: 450 ms, 245 with the
// columns 520 apart). The eigenvalues are the same to the bit.
lapack_int ColumnStride(lapack_int dim) {
  constexpr lapack_int kPerLine = 8;
  lapack_int lines = (dim + kPerLine - 1) / kPerLine;
  if (lines % 2 == 0) ++lines;
  return lines * kPerLine;
}

// Up to this NV*P LAPACK's double-shift QR (dlahqr), for the eigenvalues
// alone, is quicker than the multishift QR that dgeev calls above 75: 30%
// at 160 to 300, 20% at 320 (45 against 56 ms at 32 series and order 10),
// on a par at 384, slower from 448 (a fifth at 640).
constexpr Eigen::Index kDoubleShiftUpTo = 360;

// The companion matrix, column-major, its columns `stride` apart.
Eigen::MatrixXd FormedCompanion(const VarModel& model, lapack_int stride) {
  const Eigen::Index NV = model.series;
  const Eigen::Index dim = NV * model.order;
  Eigen::MatrixXd companion = Eigen::MatrixXd::Zero(stride, dim);
  companion.topRows(NV) = FirstBlockRow(model);
  companion.block(NV, 0, dim - NV, dim - NV).setIdentity();
  return companion;
}

// dgeev's steps (balancing, the Hessenberg reduction) with dlahqr for its
// sweeps. False, the matrix spent, should dlahqr not converge.
bool DoubleShiftEigenvalues(double* a, lapack_int n, lapack_int stride, double* real_parts,
                            double* imaginary_parts) {
  lapack_int ilo = 0, ihi = 0;
  std::vector<double> scale(static_cast<std::size_t>(n)), reflectors(static_cast<std::size_t>(n));
  if (LAPACKE_dgebal(LAPACK_COL_MAJOR, 'B', n, a, stride, &ilo, &ihi, scale.data()) != 0) return false;
  if (LAPACKE_dgehrd(LAPACK_COL_MAJOR, n, ilo, ihi, a, stride, reflectors.data()) != 0) return false;
  // The eigenvalues that balancing's permutations set apart lie on the
  // diagonal; dlahqr finds those of rows ilo..ihi.
  for (lapack_int i = 0; i < n; ++i) {
    if (i + 1 >= ilo && i + 1 <= ihi) continue;
    real_parts[i] = a[static_cast<std::size_t>(i) * stride + i];
    imaginary_parts[i] = 0;
  }
  const lapack_logical no = 0;
  const lapack_int one = 1;
  double no_vectors = 0;
  lapack_int info = 0;
  dlahqr_(&no, &no, &n, &ilo, &ihi, a, &stride, real_parts, imaginary_parts, &one, &one, &no_vectors, &one, &info);
  return info == 0;
}

// y = C x for the companion matrix C, in the form Spectra's solvers take.
class CompanionProduct {
 public:
  using Scalar = double;

  explicit CompanionProduct(const VarModel& model) : first_row_(FirstBlockRow(model)) {}

  Eigen::Index order() const { return first_row_.cols() / first_row_.rows(); }

  Eigen::Index rows() const { return first_row_.cols(); }
  Eigen::Index cols() const { return first_row_.cols(); }

  void perform_op(const double* x_in, double* y_out) const {
    const Eigen::Index NV = first_row_.rows();
    const Eigen::Index dim = first_row_.cols();
    Eigen::Map<const Eigen::VectorXd> x(x_in, dim);
    Eigen::Map<Eigen::VectorXd> y(y_out, dim);
    // The shift first: y's first block is written after x's last is read,
    // and x and y never overlap in Spectra.
    y.tail(dim - NV) = x.head(dim - NV);
    // Eigen's product, not OpenBLAS's faster kernel: each OpenBLAS call
    // takes a buffer under one lock for the process, and the windows' models
    // run this on every core at once.
    y.head(NV).noalias() = first_row_ * x;
  }

 private:
  RowMajor first_row_;
};

// y = (C/s)^k x: its eigenvalues of largest modulus are the
// k-th powers of C's, scaled, in the same order and k times farther apart
// in the log of the modulus. The roots of a fitted model crowd near one
// circle; on C itself the iteration took 60 restarts of a basis three times
// the 72 wanted for 64 series at order 20 (3 s), on C^16 11 of a basis of
// twice (0.3 s), the products with [A_1 ... A_P] now the larger cost. With
// s near the largest modulus the largest of (C/s)^k are near 1: within the
// double's range, and well above the floor of Spectra's relative test of
// convergence (eps^(2/3), under which it turns absolute).
class CompanionPower {
 public:
  using Scalar = double;

  // inverse_scale: 1/s, s near C's largest modulus (GrowthRate).
  CompanionPower(const CompanionProduct& companion, int power, double inverse_scale)
      : companion_(companion), power_(power), inverse_scale_(inverse_scale), scratch_(companion_.rows()) {}

  Eigen::Index rows() const { return companion_.rows(); }
  Eigen::Index cols() const { return companion_.rows(); }

  void perform_op(const double* x_in, double* y_out) const {
    // The products alternate between y and the scratch, the last into y.
    double* into[2] = {y_out, scratch_.data()};
    const double* from = x_in;
    for (int i = 0; i < power_; ++i) {
      double* to = into[(power_ - 1 - i) % 2];
      companion_.perform_op(from, to);
      Eigen::Map<Eigen::VectorXd>(to, rows()) *= inverse_scale_;
      from = to;
    }
  }

 private:
  const CompanionProduct& companion_;
  int power_;
  double inverse_scale_;
  mutable Eigen::VectorXd scratch_;
};

// The mean growth of |C^n x| per product over 32 products from a
// fixed-seed start, after 4 P + 16 to settle: near C's largest modulus once
// the shifts of the first P products have passed, within a factor of two or
// so, which is all the scale needs (a scale that misses by more shows in the
// projection's residual, and the iteration falls back). Zero when C^n x
// vanishes (C nilpotent).
double GrowthRate(const CompanionProduct& companion) {
  const auto settling = static_cast<int>(4 * companion.order() + 16);
  constexpr int kMeasured = 32;
  std::mt19937_64 random(1);
  std::uniform_real_distribution<double> uniform(-1, 1);
  Eigen::VectorXd x(companion.rows()), y(companion.rows());
  for (double& value : x) value = uniform(random);
  x.normalize();
  double log_growth = 0;
  for (int n = 0; n < settling + kMeasured; ++n) {
    companion.perform_op(x.data(), y.data());
    const double norm = y.norm();
    if (!(norm > 0)) return 0;
    if (n >= settling) log_growth += std::log(norm);
    x = y / norm;
  }
  return std::exp(log_growth / kMeasured);
}

// The Ritz pairs are converged to a residual of this much of each one's
// modulus, which leaves the projected C's residual near 1e-12 of the largest
// modulus.
constexpr double kRitzTolerance = 1e-12;
// The Ritz vectors' real and imaginary parts span the subspace; a column
// less than this much of the largest adds nothing to it.
constexpr double kSpanThreshold = 1e-9;
// The projected C's residual relative to the largest modulus that is
// accepted.
constexpr double kProjectionResidual = 1e-10;
// Restarts before giving up. A restart costs some (3 wanted)^3 flops, and a
// crowd of near-equal moduli needs up to a hundred on C itself.
constexpr Eigen::Index kArnoldiRestarts = 2000;

// An iteration on (C/s)^power for `extra` eigenvalues more than asked, in
// a basis of basis_factor times as many.
struct IterationShape {
  int power;
  Eigen::Index extra;
  Eigen::Index basis_factor;
};

// One try of the iteration: the `count` eigenvalues of C of largest modulus,
// or none when it does not converge or its projected C's residual is too
// large.
std::optional<std::vector<std::complex<double>>> TryPowerIteration(const CompanionProduct& companion, int32_t count,
                                                                   const IterationShape& shape) {
  const Eigen::Index dim = companion.rows();
  const double growth = GrowthRate(companion);
  if (!(growth > 0) || !std::isfinite(growth)) return std::nullopt;
  CompanionPower operation(companion, shape.power, 1 / growth);
  const Eigen::Index wanted = std::min<Eigen::Index>(count + shape.extra, dim - 3);
  const Eigen::Index basis = std::min<Eigen::Index>(shape.basis_factor * wanted + 1, dim);
  Spectra::GenEigsSolver<CompanionPower> solver(operation, wanted, basis);
  // Spectra's fixed-seed start: the same list on every run.
  solver.init();
  solver.compute(Spectra::SortRule::LargestMagn, kArnoldiRestarts, kRitzTolerance, Spectra::SortRule::LargestMagn);
  if (solver.info() != Spectra::CompInfo::Successful) return std::nullopt;

  // The real span of the Ritz vectors is C's invariant subspace of its
  // eigenvalues of largest modulus (a conjugate pair split at the border
  // comes in whole): C's own eigenvalues are those of C projected on it.
  const Eigen::MatrixXcd ritz_vectors = solver.eigenvectors();
  Eigen::MatrixXd spanning(dim, 2 * ritz_vectors.cols());
  spanning << ritz_vectors.real(), ritz_vectors.imag();
  Eigen::ColPivHouseholderQR<Eigen::MatrixXd> factors(spanning);
  factors.setThreshold(kSpanThreshold);
  const Eigen::Index rank = factors.rank();
  if (rank < count) return std::nullopt;
  // The thin Q only: the whole dim x dim one took longer than the iteration.
  const Eigen::MatrixXd Q = factors.householderQ() * Eigen::MatrixXd::Identity(dim, rank);
  Eigen::MatrixXd CQ(dim, rank);
  for (Eigen::Index c = 0; c < rank; ++c) companion.perform_op(Q.col(c).data(), CQ.col(c).data());
  const Eigen::MatrixXd projected = Q.transpose() * CQ;
  const Eigen::EigenSolver<Eigen::MatrixXd> small(projected, false);
  if (small.info() != Eigen::Success) return std::nullopt;
  std::vector<std::complex<double>> values(small.eigenvalues().data(), small.eigenvalues().data() + rank);
  SortByModulus(values);
  // The projected eigenvalues are exactly those of C + E with |E| no more
  // than the residual: accept them only when that is near the rounding.
  const double residual = (CQ - Q * projected).norm();
  if (!(residual <= kProjectionResidual * std::abs(values.front()))) return std::nullopt;
  values.resize(static_cast<std::size_t>(count));
  return values;
}

}  // namespace

std::vector<std::complex<double>> AllCompanionEigenvalues(const VarModel& model) {
  const Eigen::Index NV = model.series;
  const Eigen::Index dim = NV * model.order;
  if (dim == 0) return {};
  const lapack_int n = static_cast<lapack_int>(dim);
  const lapack_int stride = ColumnStride(n);
  Eigen::MatrixXd companion = FormedCompanion(model, stride);

  // LAPACK's blocked Hessenberg reduction, then its QR sweeps: Eigen's
  // unblocked solver takes half a minute for 64 series at order 20.
  UseSerialBlas();
  std::vector<double> real_parts(static_cast<std::size_t>(dim)), imaginary_parts(static_cast<std::size_t>(dim));
  bool found = false;
  if (dim <= kDoubleShiftUpTo) {
    found = DoubleShiftEigenvalues(companion.data(), n, stride, real_parts.data(), imaginary_parts.data());
    // dgeev's multishift QR converges at times where the double shift does
    // not: on the matrix as formed again.
    if (!found) companion = FormedCompanion(model, stride);
  }
  if (!found) {
    double no_vectors = 0;
    const lapack_int info = LAPACKE_dgeev(LAPACK_COL_MAJOR, 'N', 'N', n, companion.data(), stride, real_parts.data(),
                                          imaginary_parts.data(), &no_vectors, 1, &no_vectors, 1);
    if (info != 0) throw std::runtime_error("the eigenvalues of the model's companion matrix could not be computed");
  }
  std::vector<std::complex<double>> values;
  values.reserve(static_cast<std::size_t>(dim));
  for (Eigen::Index i = 0; i < dim; ++i) values.emplace_back(real_parts[i], imaginary_parts[i]);
  SortByModulus(values);
  return values;
}

std::optional<std::vector<std::complex<double>>> LargestCompanionEigenvalues(const VarModel& model, int32_t count) {
  const CompanionProduct companion(model);
  if (count < 1 || count > companion.rows() - 3) {
    throw std::invalid_argument("LargestCompanionEigenvalues: count out of range");
  }
  // A few more than asked, so that the last one asked for is converged as
  // well as the first and a conjugate pair at the border is found whole
  // (with two more of 16 or 64, the border's moduli missed dgeev's by more
  // than 1e-8). The largest alone needs its conjugate and one more: with a
  // basis of three times that, a window's model of 16 series at order 8
  // takes half the time of eight more (0.65 against 1.37 ms), its modulus
  // within 2e-13 of numpy's on 1193 windows of a recording.
  //
  // C^16 first. Where the wanted moduli spread so far that the 16th power
  // of the smallest over the largest falls under the floor of Spectra's test
  // (a ratio under 0.2), its smallest are not converged and the projection
  // shows it: then C itself, with the basis three times the wanted that its
  // crowded roots need (Spectra's advice of twice took 40 times the
  // restarts there).
  const IterationShape on_power = count == 1 ? IterationShape{16, 2, 3} : IterationShape{16, 8, 2};
  if (auto values = TryPowerIteration(companion, count, on_power)) return values;
  return TryPowerIteration(companion, count, {1, 8, 3});
}

double LargestCompanionModulus(const VarModel& model) {
  // Up to this NV*P dgeev takes well under a millisecond.
  constexpr int32_t kIteratedFrom = 32;
  if (model.series * model.order >= kIteratedFrom) {
    if (const auto largest = LargestCompanionEigenvalues(model, 1)) return std::abs(largest->front());
  }
  const std::vector<std::complex<double>> all = AllCompanionEigenvalues(model);
  return all.empty() ? 0 : std::abs(all.front());
}

}  // namespace arflow
