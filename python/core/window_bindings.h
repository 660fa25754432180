#pragma once

// arflow._core.fit_windows: connectivity over time
// (analysis/pipeline/window_analysis.h) for the package's fit_windows.

#include <pybind11/pybind11.h>

namespace arflow::python {

void AddWindowBindings(pybind11::module_& m);

}  // namespace arflow::python
