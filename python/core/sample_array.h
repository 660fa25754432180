#pragma once

// numpy arrays in and out of the analysis's stores.

#include <pybind11/numpy.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/exact/trials.h"
#include "toolkit/containers.h"
#include "toolkit/dense_matrix.h"

namespace arflow::python {

namespace py = pybind11;

using DoubleArray = py::array_t<double, py::array::forcecast>;

// The samples of a 2-D array, rows the samples and columns the series, of any
// strides, copied once into the analysis's own store (which the fit then
// centres in place). `axis` is the array's axis of time as the caller gave
// it, 0 or 1, so that a refusal names the element as the caller indexes it.
// Throws std::invalid_argument for an array that isn't 2-D, is empty, is too
// large for the analysis's counts, or holds a value that isn't finite (the
// message gives its index and value).
Matrix SamplesOf(const DoubleArray& samples, int axis);

// The trials of the samples, one after another, by their lengths (none: one
// recording), and their demeaning by name. Throws std::invalid_argument for
// a name that is none of "trial", "ensemble" and "none".
Trials TrialsOf(std::vector<int64_t> lengths, const std::string& demean);

// A numpy array that takes the values over, without copying them.
py::array_t<double> ArrayOf(std::vector<double>&& values, std::vector<py::ssize_t> shape);

// A dense matrix as a 2-D array, and the dense matrices of the same shape
// as a 3-D array.
py::array_t<double> ArrayOf(const DenseMatrix& matrix);
py::array_t<double> ArrayOf(const std::vector<DenseMatrix>& matrices, int32_t rows, int32_t cols);

// A sample store as a 2-D array, samples by series.
py::array_t<double> ArrayOf(const Matrix& samples);

}  // namespace arflow::python
