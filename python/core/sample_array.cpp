/*
 * Moves numbers between numpy and the analysis. SamplesOf checks a 2-D double array and copies it,
 * element by element, into a Matrix indexed from 1. The vector form of ArrayOf hands a vector's
 * storage to a numpy array through a capsule that deletes it. The other ArrayOf forms gather one
 * DenseMatrix, several of them, or a Matrix's rows into one row-major vector and pass it on.
 * TrialsOf turns a demeaning name into a Trials or refuses it.
 */
#include "python/core/sample_array.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace arflow::python {

namespace {

// Indexes the element as the caller's array does, where axis 1 puts the series first: sample 5 of
// series 2 reads [5, 2] for axis 0 and [2, 5] for axis 1.
std::string NonFiniteMessage(double value, py::ssize_t sample, py::ssize_t series, int axis) {
  std::ostringstream text;
  const py::ssize_t first = axis == 0 ? sample : series;
  const py::ssize_t second = axis == 0 ? series : sample;
  text << "the data hold " << value << " at [" << first << ", " << second << "] (sample " << sample
       << " of series " << series << ", counted from 0): only finite values can be fitted";
  return text.str();
}

}  // namespace

Matrix SamplesOf(const DoubleArray& samples, int axis) {
  if (samples.ndim() != 2) {
    throw std::invalid_argument("the data must be a 2-D array (samples x series, or series x samples with axis=1), "
                                "not " + std::to_string(samples.ndim()) + "-D");
  }
  const auto x = samples.unchecked<2>();
  // The store counts in int32_t, so larger shapes are refused before the casts below could
  // truncate them.
  constexpr py::ssize_t kMost = std::numeric_limits<int32_t>::max();
  if (x.shape(0) == 0 || x.shape(1) == 0) throw std::invalid_argument("the data hold no samples");
  if (x.shape(0) > kMost || x.shape(1) > kMost) {
    throw std::invalid_argument("the data hold more than " + std::to_string(kMost) + " samples or series");
  }
  const auto NT = static_cast<int32_t>(x.shape(0));
  const auto NV = static_cast<int32_t>(x.shape(1));
  Matrix X;
  Create1(NT, NV, X);
  // The store is indexed from 1, so X[T][I] takes the array's element (T - 1, I - 1).
  for (int32_t T = 1; T <= NT; ++T) {
    for (int32_t I = 1; I <= NV; ++I) {
      const double value = x(T - 1, I - 1);
      // The first value in row order that is NaN or infinite stops the copy, and its message uses
      // the 0-based indices.
      if (!std::isfinite(value)) throw std::invalid_argument(NonFiniteMessage(value, T - 1, I - 1, axis));
      X[T][I] = value;
    }
  }
  return X;
}

py::array_t<double> ArrayOf(std::vector<double>&& values, std::vector<py::ssize_t> shape) {
  auto owner = std::make_unique<std::vector<double>>(std::move(values));
  double* data = owner->data();
  // The capsule owns the vector from here on, so the buffer lives exactly as long as the numpy
  // array that refers to it.
  py::capsule base(owner.get(), [](void* p) { delete static_cast<std::vector<double>*>(p); });
  // Released only once the capsule exists: had its construction thrown, the unique_ptr would still
  // have freed the vector.
  owner.release();
  return py::array_t<double>(shape, data, base);
}

py::array_t<double> ArrayOf(const DenseMatrix& matrix) {
  std::vector<double> values = matrix.values;
  return ArrayOf(std::move(values), {matrix.rows, matrix.cols});
}

py::array_t<double> ArrayOf(const std::vector<DenseMatrix>& matrices, int32_t rows, int32_t cols) {
  std::vector<double> values;
  // Each matrix is taken to hold rows * cols values, so that the flat vector fits the shape
  // (count, rows, cols).
  values.reserve(matrices.size() * static_cast<std::size_t>(rows) * cols);
  for (const DenseMatrix& m : matrices) values.insert(values.end(), m.values.begin(), m.values.end());
  return ArrayOf(std::move(values), {static_cast<py::ssize_t>(matrices.size()), rows, cols});
}

py::array_t<double> ArrayOf(const Matrix& samples) {
  std::vector<double> values(static_cast<std::size_t>(samples.NR) * samples.NC);
  for (int32_t T = 1; T <= samples.NR; ++T)
    std::copy_n(samples[T].data(), samples.NC, values.begin() + static_cast<std::ptrdiff_t>(T - 1) * samples.NC);
  return ArrayOf(std::move(values), {samples.NR, samples.NC});
}

Trials TrialsOf(std::vector<int64_t> lengths, const std::string& demean) {
  // An empty optional means the name matched none of the three.
  const std::optional<Demeaning> demeaning = ParseDemeaning(demean);
  if (!demeaning) {
    throw std::invalid_argument("demean must be \"trial\", \"ensemble\" or \"none\", not \"" + demean + "\"");
  }
  Trials trials;
  trials.lengths = std::move(lengths);
  trials.demeaning = *demeaning;
  return trials;
}

}  // namespace arflow::python
