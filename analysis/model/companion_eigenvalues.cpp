#include "analysis/model/companion_eigenvalues.h"

#include <Eigen/Core>
// GCC 12 takes Eigen's freeing of a temporary inside Spectra's eigenvectors
// of the Hessenberg matrix for a use after free; it is none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#include <Spectra/GenEigsSolver.h>
#pragma GCC diagnostic pop
#include <lapacke.h>

#include <algorithm>
#include <stdexcept>

#include "analysis/fast/serial_blas.h"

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

// y = C x for the companion matrix C, in the form Spectra's solvers take.
class CompanionProduct {
 public:
  using Scalar = double;

  explicit CompanionProduct(const VarModel& model) : first_row_(FirstBlockRow(model)) {}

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
    y.head(NV).noalias() = first_row_ * x;
  }

 private:
  RowMajor first_row_;
};

// The residual tolerance relative to each eigenvalue's modulus: near the
// double's precision, so that an eigenvalue that is well conditioned in the
// matrix is as close as dgeev's to the truth.
constexpr double kArnoldiTolerance = 1e-13;
// Restarts before giving up. One restart costs some (3 count)^3 flops, and
// a crowd of near-equal moduli needs up to a hundred.
constexpr Eigen::Index kArnoldiRestarts = 2000;

}  // namespace

std::vector<std::complex<double>> AllCompanionEigenvalues(const VarModel& model) {
  const Eigen::Index NV = model.series;
  const Eigen::Index dim = NV * model.order;
  if (dim == 0) return {};
  Eigen::MatrixXd companion = Eigen::MatrixXd::Zero(dim, dim);
  companion.topRows(NV) = FirstBlockRow(model);
  companion.bottomLeftCorner(dim - NV, dim - NV).setIdentity();

  // LAPACK's blocked Hessenberg reduction and multishift QR: Eigen's
  // unblocked solver takes half a minute for 64 series at order 20.
  UseSerialBlas();
  std::vector<double> real_parts(static_cast<std::size_t>(dim)), imaginary_parts(static_cast<std::size_t>(dim));
  double no_vectors = 0;
  const lapack_int info = LAPACKE_dgeev(LAPACK_COL_MAJOR, 'N', 'N', static_cast<lapack_int>(dim), companion.data(),
                                        static_cast<lapack_int>(dim), real_parts.data(), imaginary_parts.data(),
                                        &no_vectors, 1, &no_vectors, 1);
  if (info != 0) throw std::runtime_error("the eigenvalues of the model's companion matrix could not be computed");
  std::vector<std::complex<double>> values;
  values.reserve(static_cast<std::size_t>(dim));
  for (Eigen::Index i = 0; i < dim; ++i) values.emplace_back(real_parts[i], imaginary_parts[i]);
  SortByModulus(values);
  return values;
}

std::optional<std::vector<std::complex<double>>> LargestCompanionEigenvalues(const VarModel& model, int32_t count) {
  CompanionProduct product(model);
  const Eigen::Index dim = product.rows();
  if (count < 1 || count > dim - 3) throw std::invalid_argument("LargestCompanionEigenvalues: count out of range");
  // A few more than asked, so that the last one asked for is converged as
  // well as the first and a conjugate pair at the border is found whole
  // (with two more, the border's moduli missed dgeev's by more than 1e-8).
  // A basis of three times that: the roots of a fitted model crowd near one
  // circle, and Spectra's advice of twice took 40 times the restarts there
  // (2,300 against 60 for 64 series at order 20, fitted to white noise),
  // each costing more, but not 40 times more.
  const Eigen::Index wanted = std::min<Eigen::Index>(count + 8, dim - 3);
  const Eigen::Index basis = std::min<Eigen::Index>(3 * wanted + 1, dim);
  Spectra::GenEigsSolver<CompanionProduct> solver(product, wanted, basis);
  // Spectra's fixed-seed start: the same list on every run.
  solver.init();
  solver.compute(Spectra::SortRule::LargestMagn, kArnoldiRestarts, kArnoldiTolerance,
                 Spectra::SortRule::LargestMagn);
  if (solver.info() != Spectra::CompInfo::Successful) return std::nullopt;
  const Eigen::VectorXcd found = solver.eigenvalues();
  std::vector<std::complex<double>> values(found.data(), found.data() + found.size());
  SortByModulus(values);
  values.resize(static_cast<std::size_t>(count));
  return values;
}

}  // namespace arflow
