#pragma once

// Reading back what a run over time (--window) wrote through libnetcdf: a
// measure's NAME-iCoh.nc or NAME-gPDC.nc (and their -threshold.nc and -p.nc
// files) in the layout of analysis/results/connectivity_netcdf.h, and the
// largest modulus of each window's model from NAME-models.nc
// (analysis/results/window_models_netcdf.h). It reads what those writers
// write and refuses any other file with a message naming it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace arflow {

struct ConnectivityOverTime {
  std::string method;  // "icoh", "gpdc"
  std::vector<std::string> node_names;
  std::vector<double> freqs;  // Hz, or cycles per sample
  std::vector<double> times;  // the window centres
  // Per time, the measures' layout: element ((t F + f) NV + i) NV + j is the
  // influence of series j on series i at frequency f of window t.
  std::vector<double> values;

  int32_t NV() const { return static_cast<int32_t>(node_names.size()); }
  int32_t Freqs() const { return static_cast<int32_t>(freqs.size()); }
  int32_t Times() const { return static_cast<int32_t>(times.size()); }
  double Value(int32_t t, int32_t f, int32_t to, int32_t from) const {
    return values[((static_cast<std::size_t>(t) * Freqs() + f) * NV() + to) * NV() + from];
  }
  // Window t's values in the measures' layout.
  std::vector<double> Window(int32_t t) const;
};

// Throws std::runtime_error naming the file: one libnetcdf can't open, or
// without the variable "__xarray_dataarray_variable__" of a
// SpectroTemporalConnectivity over "node_in -> node_out", "freqs" and
// "times" (at least one of each), with node_names for its NV² nodes.
ConnectivityOverTime ReadConnectivityNetcdf(const std::string& path);

struct WindowModuli {
  std::vector<double> times;
  std::vector<double> largest_modulus;  // one per time
  std::optional<double> sampling_rate_hz;
};

// NAME-models.nc's times, largest_modulus and sampling_rate_hz. Throws
// std::runtime_error naming the file when it isn't one.
WindowModuli ReadWindowModuli(const std::string& path);

}  // namespace arflow
