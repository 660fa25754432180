#pragma once

// The toolkit's containers: a Vector of reals, a Matrix held as separately
// stored rows, and a TMatMat of 8196 matrices. All indices are 1-based, as in
// the formulas. A container is either empty (zero counts, no storage) or
// created; Create1 leaves the elements undefined.
//
// No routine checks an index, a size or that containers agree: callers keep
// every index within the dimensions.

#include <array>
#include <cstdint>
#include <memory>

#include "toolkit/real.h"

namespace arflow {

// A block of reals indexed from 1. It owns its storage; an empty block holds none.
class PVector {
 public:
  real& operator[](int32_t i) const { return data_[i - 1]; }
  real* data() const { return data_.get(); }
  explicit operator bool() const { return data_ != nullptr; }

  void Allocate(int32_t n) { data_ = std::make_unique_for_overwrite<real[]>(n); }
  void Release() { data_.reset(); }

 private:
  std::unique_ptr<real[]> data_;
};

// A row table: row references indexed from 1, each row its own block of reals.
class PMatrix {
 public:
  PVector& operator[](int32_t i) const { return rows_[i - 1]; }
  explicit operator bool() const { return rows_ != nullptr; }

  void Allocate(int32_t rows) { rows_ = std::make_unique<PVector[]>(rows); }
  void Release() { rows_.reset(); }

 private:
  std::unique_ptr<PVector[]> rows_;
};

struct Vector {
  int32_t N = 0;
  PVector V;

  real& operator[](int32_t i) const { return V[i]; }
};

struct Matrix {
  int32_t NR = 0;
  int32_t NC = 0;
  PMatrix M;

  PVector& operator[](int32_t i) const { return M[i]; }
};

// One matrix per lag or per frequency. The capacity is 8196, indices 1 to 8196.
class TMatMat {
 public:
  static constexpr int32_t kCapacity = 8196;

  Matrix& operator[](int32_t i) { return entries_[i - 1]; }
  const Matrix& operator[](int32_t i) const { return entries_[i - 1]; }

 private:
  std::array<Matrix, kCapacity> entries_{};
};

// N != 0: V gets N elements. N = 0: V stays empty. V must be empty.
void Create1(int32_t N, Vector& V);
// NR != 0: the row table, then rows 1 to NR of NC reals each. NR = 0: M stays
// empty whatever NC is. M must be empty.
void Create1(int32_t NR, int32_t NC, Matrix& M);

// Releases the storage and leaves V empty; does nothing to an empty vector.
void Destroy1(Vector& V);
// Releases rows NR down to 1, then the row table, and leaves M empty (0 x 0).
void Destroy1(Matrix& M);
// Create1(NR, NC, M[k]) for k = 1..NM, M[1..NM] empty. The spectra's
// stores are tens of thousands of rows whose allocation touches every page:
// shared among the threads (ParallelFor), each with its own heap arena.
void Create3(int32_t NM, int32_t NR, int32_t NC, TMatMat& M);
// Destroy1 on M[NM], M[NM-1], ..., M[1]; entries above NM are untouched.
void Destroy3(int32_t NM, TMatMat& M);

void FillChar1(Matrix& A, real Val);
void FillChar1(Vector& A, real Val);

}  // namespace arflow
