/*
 * Writes one measure's spectra as a netCDF-4 file that MNE-Connectivity can read back. The
 * constructor defines the dimensions, the data variable, one chunk per time and the attributes. It
 * then leaves define mode, writes the coordinates and sizes a reusable buffer. Write transposes
 * one time's values from (frequency, pair) to (pair, frequency) and writes that slab. SetNumber
 * briefly re-enters define mode for an attribute known only later. Close ends the file.
 */
#include "analysis/results/connectivity_netcdf.h"

#include <algorithm>

#include "analysis/results/netcdf_library.h"

namespace arflow {

// For example, a measure whose table name is "PDC" gives "-PDC.nc".
std::string MeasureNetcdfSuffix(ModelMeasure measure) {
  std::string suffix = "-";
  return suffix.append(NameOf(measure).table).append(".nc");
}

namespace {

void PutText(const NetcdfResultFile& file, int variable, const char* name, const std::string& text) {
  // The length is the text's size, so no terminating null is stored.
  file.Check(Netcdf().put_att_text(file.id(), variable, name, text.size(), text.c_str()));
}

// A coordinate variable of doubles over its own dimension.
void PutCoordinate(const NetcdfResultFile& file, int dimension, const char* name, int& variable) {
  // Only defined here; its values are written after enddef.
  file.Check(Netcdf().def_var(file.id(), name, NC_DOUBLE, 1, &dimension, &variable));
}

}  // namespace

ConnectivityNetcdf::ConnectivityNetcdf(const std::string& path, const ConnectivityLayout& layout)
    : file_(path),
      series_(static_cast<int32_t>(layout.node_names.size())),
      freqs_(static_cast<int32_t>(layout.freqs.size())),
      with_times_(!layout.times.empty()) {
  const int id = file_.id();
  // One entry per (target, source) pair: 3 series give 9.
  const std::size_t pairs = static_cast<std::size_t>(series_) * series_;
  int dimensions[3];
  file_.Check(Netcdf().def_dim(id, "node_in -> node_out", pairs, &dimensions[0]));
  file_.Check(Netcdf().def_dim(id, "freqs", layout.freqs.size(), &dimensions[1]));
  if (with_times_) file_.Check(Netcdf().def_dim(id, "times", layout.times.size(), &dimensions[2]));
  // Without times, dimensions[2] is never set and only the first two entries are used.
  const int rank = with_times_ ? 3 : 2;
  file_.Check(Netcdf().def_var(id, "__xarray_dataarray_variable__", NC_DOUBLE, rank, dimensions, &variable_));
  // One chunk per time: each window is written once, whole.
  const std::size_t chunks[3] = {pairs, layout.freqs.size(), 1};
  file_.Check(Netcdf().def_var_chunking(id, variable_, NC_CHUNKED, chunks));

  // Start at -1 as placeholders; times is used only when with_times_ is set.
  int nodes = -1, freqs = -1, times = -1;
  file_.Check(Netcdf().def_var(id, "node_in -> node_out", NC_STRING, 1, &dimensions[0], &nodes));
  PutCoordinate(file_, dimensions[1], "freqs", freqs);
  if (with_times_) PutCoordinate(file_, dimensions[2], "times", times);

  PutText(file_, variable_, "data_structure", with_times_ ? "SpectroTemporalConnectivity" : "SpectralConnectivity");
  PutText(file_, variable_, "method", layout.method);
  std::vector<const char*> names;
  for (const std::string& name : layout.node_names) names.push_back(name.c_str());
  file_.Check(Netcdf().put_att_string(id, variable_, "node_names", names.size(), names.data()));
  // Widened to long long to match the NC_INT64 attribute type.
  const long long n_nodes = series_;
  file_.Check(Netcdf().put_att_longlong(id, variable_, "n_nodes", NC_INT64, 1, &n_nodes));
  PutText(file_, variable_, "indices", "n/a");
  if (layout.epochs) {
    const long long epochs = *layout.epochs;
    file_.Check(Netcdf().put_att_longlong(id, variable_, "n_epochs_used", NC_INT64, 1, &epochs));
  } else {
    PutText(file_, variable_, "n_epochs_used", "n/a");
  }
  PutText(file_, variable_, "spec_method", "arflow VAR");
  // No events, no metadata and no event ids, as MNE-Connectivity writes
  // them for a continuous recording.
  file_.Check(Netcdf().put_att_double(id, variable_, "events", NC_DOUBLE, 0, nullptr));
  PutText(file_, variable_, "metadata", "[]");
  file_.Check(Netcdf().put_att_double(id, variable_, "event_id_keys", NC_DOUBLE, 0, nullptr));
  file_.Check(Netcdf().put_att_double(id, variable_, "event_id_vals", NC_DOUBLE, 0, nullptr));
  // The request's extra numeric attributes, such as the threshold files' alpha.
  for (const auto& [name, value] : layout.numbers)
    file_.Check(Netcdf().put_att_double(id, variable_, name.c_str(), NC_DOUBLE, 1, &value));
  // Data can be written only after leaving define mode.
  file_.Check(Netcdf().enddef(id));

  // The strings are kept in their own vector because label_texts holds pointers into them. They
  // run "0" to "pairs-1".
  std::vector<std::string> labels(pairs);
  std::vector<const char*> label_texts(pairs);
  for (std::size_t e = 0; e < pairs; ++e) {
    labels[e] = std::to_string(e);
    label_texts[e] = labels[e].c_str();
  }
  file_.Check(Netcdf().put_var_string(id, nodes, label_texts.data()));
  file_.Check(Netcdf().put_var_double(id, freqs, layout.freqs.data()));
  if (with_times_) file_.Check(Netcdf().put_var_double(id, times, layout.times.data()));
  // Sized once here to pairs x freqs, then reused by every Write.
  buffer_.resize(pairs * freqs_);
}

// Element f*pairs + pair of the input goes to pair*F + f of the buffer. With 2 series (4 pairs)
// and 3 frequencies, values[6] (f 1, pair 2) lands at buffer_[7].
void ConnectivityNetcdf::Write(int32_t t, const std::vector<double>& values) {
  const std::size_t pairs = static_cast<std::size_t>(series_) * series_;
  // From (frequency, pair) to (pair, frequency), a square of 8 by 8 at a
  // time: a window's pass element by element, each write a cache line of
  // its own, took a tenth of the windows' writing thread.
  constexpr std::size_t kSide = 8;
  const auto F = static_cast<std::size_t>(freqs_);
  for (std::size_t f0 = 0; f0 < F; f0 += kSide) {
    // The min clamps the last, partial tile: 20 frequencies make tiles 0–8, 8–16 and 16–20.
    const std::size_t f1 = std::min(F, f0 + kSide);
    for (std::size_t p0 = 0; p0 < pairs; p0 += kSide) {
      const std::size_t p1 = std::min(pairs, p0 + kSide);
      for (std::size_t pair = p0; pair < p1; ++pair)
        for (std::size_t f = f0; f < f1; ++f) buffer_[pair * F + f] = values[f * pairs + pair];
    }
  }
  // Only as many entries as the variable's rank are read, so t has no effect without times.
  const std::size_t start[3] = {0, 0, static_cast<std::size_t>(t)};
  const std::size_t count[3] = {pairs, static_cast<std::size_t>(freqs_), 1};
  file_.Check(Netcdf().put_vara_double(file_.id(), variable_, start, count, buffer_.data()));
  file_.Wrote(sizeof(double) * buffer_.size());
}

void ConnectivityNetcdf::SetNumber(const std::string& name, double value) {
  // May follow writes: define mode is re-entered for the attribute and left again so later writes
  // still work.
  file_.Check(Netcdf().redef(file_.id()));
  file_.Check(Netcdf().put_att_double(file_.id(), variable_, name.c_str(), NC_DOUBLE, 1, &value));
  file_.Check(Netcdf().enddef(file_.id()));
}

void ConnectivityNetcdf::Close() { file_.Close(); }

}  // namespace arflow
