#pragma once

// NAME-models.nc: the model of every window of a run over time, one
// netCDF-4 file that xarray.open_dataset reads, written window by window.
// Dimensions times (the windows), lag (1..P), target and source (the
// series); variables
//   sigma(times, target, source)              the noise covariance;
//   coefficients(times, lag, target, source)  A_lag(target, source), the
//                                             weight of source at that lag
//                                             in the equation of target;
//   largest_modulus(times)                    of the companion matrix's
//                                             eigenvalues: below 1, stable;
//   error_estimate(times)                     the fast fit's estimate of its
//                                             coefficients' relative error;
//   first_sample(times)                       the window's first sample, 0-based
//                                             in the samples analysed;
// coordinates times (the window centres, s, or samples without a rate),
// lag, target and source (the channels' names, or "1", "2", ...); and the
// global attributes order, window_samples, step_samples and, where known,
// sampling_rate_hz.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/model/var_model.h"
#include "analysis/results/netcdf_result_file.h"

namespace arflow {

inline constexpr std::string_view kWindowModelsSuffix = "-models.nc";

struct WindowModelsLayout {
  std::vector<std::string> names;  // NV
  int32_t order = 0;
  int32_t window_samples = 0;
  int32_t step_samples = 0;
  std::optional<double> sampling_rate_hz;
  std::vector<double> times;
};

class WindowModelsNetcdf {
 public:
  // Throws FileError.
  WindowModelsNetcdf(const std::string& path, const WindowModelsLayout& layout);
  // Throws FileError.
  void Write(int32_t t, const VarModel& model, double largest_modulus, int64_t first_sample);
  // Throws FileError; the file is then part of its batch.
  void Close();

 private:
  NetcdfResultFile file_;
  int32_t series_ = 0;
  int32_t order_ = 0;
  int sigma_ = -1, coefficients_ = -1, modulus_ = -1, error_ = -1, first_ = -1;
};

}  // namespace arflow
