#pragma once

// The two statistical steps that the covariance estimation is built from.

#include <cstdint>
#include <vector>

#include "toolkit/containers.h"

namespace arflow {

// Removes from every column of X the mean of its values, the mean formed in
// long double from the values before any of them changes. A column whose
// values are all equal becomes exactly zero.
void SubtractColumnMeans(Matrix& X);

// The column means of a record whose rows come a piece at a time, in order,
// as SubtractColumnMeans forms them (each column's sum in row order, a
// constant column's mean its value), so that a record read piece by piece
// centres to the same bits as one held whole.
class ColumnMeans {
 public:
  explicit ColumnMeans(int32_t columns);
  // Adds the rows of the next piece, X.NC = columns.
  void Add(const Matrix& X);
  // Element j (1-based) the mean of column j of the rows added.
  std::vector<long double> Means() const;

 private:
  int64_t rows_ = 0;
  std::vector<long double> sum_;
  std::vector<real> first_;
  std::vector<char> constant_;
};

// Removes means[j] from every value of column j, in long double, rounded
// once when stored. A difference too large for real raises the overflow.
void SubtractMeans(Matrix& X, const std::vector<long double>& means);

// S[I][J] := V[J]*V[I] + S[I][J] for 1 <= I <= J <= V.N: the product and the sum
// in long double, rounded once when stored. Below the diagonal nothing is touched.
void UpDateS(const Vector& V, Matrix& S);

}  // namespace arflow
