#pragma once

// A measure's spectra as MNE-Connectivity keeps them: netCDF-4 files in the
// layout that its Connectivity.save() writes, so that its
// read_connectivity() returns a SpectralConnectivity (one model) or a
// SpectroTemporalConnectivity (a model per window). One variable,
// "__xarray_dataarray_variable__", of dimensions
//   "node_in -> node_out"  NV² entries, row-major over (target, source), so
//                          that get_data(output="dense")[i, j] is the
//                          influence of j on i;
//   "freqs"                in Hz where the rate is known, else cycles per sample;
//   "times"                the window centres, in s (in samples without a rate);
// with a coordinate variable for each ("node_in -> node_out" holds the
// strings "0" … "NV²−1") and MNE-Connectivity's attributes on the variable:
// data_structure, method, node_names, n_nodes, indices ("n/a"),
// n_epochs_used (the trials pooled, or "n/a"), spec_method ("arflow VAR"), events, metadata
// ("[]"), event_id_keys and event_id_vals (empty).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/model/model_measures.h"
#include "analysis/results/netcdf_result_file.h"

namespace arflow {

inline constexpr std::string_view kICohNetcdfSuffix = "-iCoh.nc";
inline constexpr std::string_view kGPDCNetcdfSuffix = "-gPDC.nc";

// "-PDC.nc" and so on: a further spectral measure's file, named as its table.
std::string MeasureNetcdfSuffix(ModelMeasure measure);

struct ConnectivityLayout {
  std::string method;                   // MNE-Connectivity's name: "icoh", "gpdc"
  std::vector<std::string> node_names;  // NV
  std::vector<double> freqs;
  // The window centres; empty: one model, a SpectralConnectivity.
  std::vector<double> times;
  // The trials the models pooled, as MNE-Connectivity's n_epochs_used (an
  // integer); none: "n/a", a continuous recording.
  std::optional<int64_t> epochs;
  // Further attributes of the variable, each a number (the threshold
  // files' alpha).
  std::vector<std::pair<std::string, double>> numbers;
};

// Writes the file time by time, so that memory doesn't grow with the
// windows; it takes the place of the file at the path when its batch
// commits (analysis/results/netcdf_result_file.h).
class ConnectivityNetcdf {
 public:
  // Throws FileError.
  ConnectivityNetcdf(const std::string& path, const ConnectivityLayout& layout);

  // The spectra of time t (0 without times) in the measures' layout: element
  // (f NV + i) NV + j is the influence of series j on series i at frequency
  // f. Throws FileError.
  void Write(int32_t t, const std::vector<double>& values);

  // Sets a numeric attribute of the variable once the values are known (the
  // false discovery cutoff). Throws FileError.
  void SetNumber(const std::string& name, double value);

  // Throws FileError; the file is then part of its batch.
  void Close();

 private:
  NetcdfResultFile file_;
  int32_t series_ = 0;
  int32_t freqs_ = 0;
  bool with_times_ = false;
  int variable_ = -1;
  std::vector<double> buffer_;
};

}  // namespace arflow
