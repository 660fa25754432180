#include "analysis/model/power_spectra.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "toolkit/floating_point_faults.h"

namespace arflow {

namespace {

// Complex arithmetic spelled out: std::complex<long double> multiplies through
// a library call that guards against infinities, several times slower here.
struct Complex {
  long double re = 0;
  long double im = 0;
};

Complex operator*(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
Complex operator-(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
long double Norm(Complex a) { return a.re * a.re + a.im * a.im; }
Complex Reciprocal(Complex a) {
  const long double n = Norm(a);
  return {a.re / n, -a.im / n};
}

// A square complex matrix stored by rows, 1-based: element 0 of each row is
// unused, so that a row pointer indexes from 1 without leaving the storage.
class ComplexMatrix {
 public:
  explicit ComplexMatrix(int32_t n)
      : n_(n), stride_(static_cast<std::size_t>(n) + 1), data_(stride_ * static_cast<std::size_t>(n)) {}
  Complex* operator[](int32_t i) { return data_.data() + static_cast<std::size_t>(i - 1) * stride_; }

  void SetIdentity() {
    for (Complex& z : data_) z = {};
    for (int32_t i = 1; i <= n_; ++i) (*this)[i][i] = {1, 0};
  }
  void SwapRows(int32_t a, int32_t b) {
    for (int32_t j = 1; j <= n_; ++j) std::swap((*this)[a][j], (*this)[b][j]);
  }

 private:
  int32_t n_;
  std::size_t stride_;
  std::vector<Complex> data_;
};

// Gauss-Jordan elimination with partial pivoting: a is destroyed, h becomes
// a⁻¹. Returns false when a pivot is exactly zero.
bool Invert(int32_t n, ComplexMatrix& a, ComplexMatrix& h) {
  h.SetIdentity();
  for (int32_t c = 1; c <= n; ++c) {
    int32_t pivot = c;
    for (int32_t r = c + 1; r <= n; ++r)
      if (Norm(a[r][c]) > Norm(a[pivot][c])) pivot = r;
    if (Norm(a[pivot][c]) == 0) return false;
    a.SwapRows(c, pivot);
    h.SwapRows(c, pivot);
    const Complex inverse = Reciprocal(a[c][c]);
    a[c][c] = {1, 0};
    for (int32_t j = c + 1; j <= n; ++j) a[c][j] = a[c][j] * inverse;
    for (int32_t j = 1; j <= n; ++j) h[c][j] = h[c][j] * inverse;
    // Columns before c of row c are already zero, and column c becomes the
    // unit vector: only the columns after it change in a.
    const Complex* pivotRow = a[c];
    const Complex* pivotInverse = h[c];
    for (int32_t r = 1; r <= n; ++r) {
      if (r == c) continue;
      Complex* row = a[r];
      const Complex factor = row[c];
      if (Norm(factor) == 0) continue;
      row[c] = {};
      for (int32_t j = c + 1; j <= n; ++j) row[j] = row[j] - factor * pivotRow[j];
      Complex* inverseRow = h[r];
      for (int32_t j = 1; j <= n; ++j) inverseRow[j] = inverseRow[j] - factor * pivotInverse[j];
    }
  }
  return true;
}

}  // namespace

PowerSpectra PowerSpectraOf(const VarModel& model, int32_t n_freqs) {
  const int32_t NV = model.series;
  const int32_t P = model.order;
  ClearFloatingPointFaults();
  PowerSpectra spectra;
  spectra.NV = NV;
  spectra.n_freqs = n_freqs;
  spectra.values.resize(static_cast<std::size_t>(NV) * n_freqs);
  if (NV <= 0 || n_freqs <= 0) return spectra;

  // e^{-i 2π (T-1) k / NFreqs} depends only on (T-1) k mod NFreqs: one table
  // of the NFreqs angles, each formed in long double.
  const int64_t nfreqs = 2 * static_cast<int64_t>(n_freqs);
  std::vector<Complex> twiddle(static_cast<std::size_t>(nfreqs));
  for (int64_t m = 0; m < nfreqs; ++m) {
    const long double angle =
        2 * std::numbers::pi_v<long double> * static_cast<long double>(m) / static_cast<long double>(nfreqs);
    twiddle[static_cast<std::size_t>(m)] = {std::cos(angle), -std::sin(angle)};
  }

  ComplexMatrix abar(NV);
  ComplexMatrix h(NV);
  for (int32_t T = 1; T <= n_freqs; ++T) {
    for (int32_t i = 1; i <= NV; ++i) {
      for (int32_t j = 1; j <= NV; ++j) {
        Complex sum = {i == j ? 1.0L : 0.0L, 0};
        for (int32_t k = 1; k <= P; ++k) {
          const Complex& w = twiddle[static_cast<std::size_t>((static_cast<int64_t>(T - 1) * k) % nfreqs)];
          const long double a = model.coefficients[k - 1](i - 1, j - 1);
          sum.re -= a * w.re;
          sum.im -= a * w.im;
        }
        abar[i][j] = sum;
      }
    }
    if (!Invert(NV, abar, h)) {
      throw std::domain_error("the model's transfer matrix is singular at " +
                              std::to_string(static_cast<double>(T - 1) / static_cast<double>(nfreqs)) +
                              " cycles per sample, so its power spectrum is unbounded there");
    }
    // Σ is real and symmetric, so the diagonal of H Σ H* is the sum of the
    // quadratic forms of the real and the imaginary part of each row of H,
    // each over the upper triangle of Σ.
    for (int32_t i = 1; i <= NV; ++i) {
      const Complex* row = h[i];
      long double s = 0;
      for (int32_t j = 1; j <= NV; ++j) {
        long double re = 0;
        long double im = 0;
        for (int32_t l = j + 1; l <= NV; ++l) {
          const long double sjl = model.sigma(j - 1, l - 1);
          re += sjl * row[l].re;
          im += sjl * row[l].im;
        }
        const long double sjj = model.sigma(j - 1, j - 1);
        s += row[j].re * (sjj * row[j].re + 2 * re) + row[j].im * (sjj * row[j].im + 2 * im);
      }
      spectra.values[static_cast<std::size_t>(i - 1) * n_freqs + (T - 1)] = static_cast<real>(s);
    }
  }
  RaiseFloatingPointFaults();
  return spectra;
}

}  // namespace arflow
