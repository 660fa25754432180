/*
 * Writes the fitted model of each window of a run into one netCDF file, one slice of the times
 * dimension per window. The constructor defines the dimensions, variables and global attributes,
 * leaves define mode and fills the coordinate variables. Write then stores the model of window t,
 * and Close finishes the file. layout.times fixes the number of windows, and every model written
 * must have the layout's order and series count.
 */
#include "analysis/results/window_models_netcdf.h"

#include "analysis/results/netcdf_library.h"

namespace arflow {

namespace {

// The C strings point into `names`, which stays alive through the put call. One string is written
// per element of the variable's dimension, so names needs one entry per series.
void PutNames(const NetcdfResultFile& file, int variable, const std::vector<std::string>& names) {
  std::vector<const char*> texts;
  for (const std::string& name : names) texts.push_back(name.c_str());
  file.Check(Netcdf().put_var_string(file.id(), variable, texts.data()));
}

}  // namespace

WindowModelsNetcdf::WindowModelsNetcdf(const std::string& path, const WindowModelsLayout& layout)
    : file_(path), series_(static_cast<int32_t>(layout.names.size())), order_(layout.order) {
  const int id = file_.id();
  int times = -1, lag = -1, target = -1, source = -1;
  file_.Check(Netcdf().def_dim(id, "times", layout.times.size(), &times));
  file_.Check(Netcdf().def_dim(id, "lag", static_cast<std::size_t>(order_), &lag));
  file_.Check(Netcdf().def_dim(id, "target", static_cast<std::size_t>(series_), &target));
  file_.Check(Netcdf().def_dim(id, "source", static_cast<std::size_t>(series_), &source));
  const int sigma_dims[3] = {times, target, source};
  const int coefficient_dims[4] = {times, lag, target, source};
  file_.Check(Netcdf().def_var(id, "sigma", NC_DOUBLE, 3, sigma_dims, &sigma_));
  file_.Check(Netcdf().def_var(id, "coefficients", NC_DOUBLE, 4, coefficient_dims, &coefficients_));
  file_.Check(Netcdf().def_var(id, "largest_modulus", NC_DOUBLE, 1, &times, &modulus_));
  file_.Check(Netcdf().def_var(id, "error_estimate", NC_DOUBLE, 1, &times, &error_));
  file_.Check(Netcdf().def_var(id, "first_sample", NC_INT64, 1, &times, &first_));
  int times_variable = -1, lag_variable = -1, target_variable = -1, source_variable = -1;
  file_.Check(Netcdf().def_var(id, "times", NC_DOUBLE, 1, &times, &times_variable));
  file_.Check(Netcdf().def_var(id, "lag", NC_INT, 1, &lag, &lag_variable));
  file_.Check(Netcdf().def_var(id, "target", NC_STRING, 1, &target, &target_variable));
  file_.Check(Netcdf().def_var(id, "source", NC_STRING, 1, &source, &source_variable));
  const int order = order_;
  file_.Check(Netcdf().put_att_int(id, NC_GLOBAL, "order", NC_INT, 1, &order));
  file_.Check(Netcdf().put_att_int(id, NC_GLOBAL, "window_samples", NC_INT, 1, &layout.window_samples));
  file_.Check(Netcdf().put_att_int(id, NC_GLOBAL, "step_samples", NC_INT, 1, &layout.step_samples));
  if (layout.sampling_rate_hz) {
    file_.Check(Netcdf().put_att_double(id, NC_GLOBAL, "sampling_rate_hz", NC_DOUBLE, 1, &*layout.sampling_rate_hz));
  }
  // enddef leaves define mode, and every value, including the coordinates below, is written after
  // it.
  file_.Check(Netcdf().enddef(id));
  file_.Check(Netcdf().put_var_double(id, times_variable, layout.times.data()));
  std::vector<int> lags(order_);
  // Coordinate element k holds lag k+1, so lag runs 1..order.
  for (int32_t k = 0; k < order_; ++k) lags[k] = k + 1;
  file_.Check(Netcdf().put_var_int(id, lag_variable, lags.data()));
  PutNames(file_, target_variable, layout.names);
  PutNames(file_, source_variable, layout.names);
}

void WindowModelsNetcdf::Write(int32_t t, const VarModel& model, double largest_modulus, int64_t first_sample) {
  const int id = file_.id();
  const std::size_t at = static_cast<std::size_t>(t);
  const std::size_t NV = static_cast<std::size_t>(series_);
  const std::size_t sigma_start[3] = {at, 0, 0};
  const std::size_t sigma_count[3] = {1, NV, NV};
  // The NV*NV values of sigma fill slice t in the variable's order, with source varying fastest
  // within each target.
  file_.Check(Netcdf().put_vara_double(id, sigma_, sigma_start, sigma_count, model.sigma.values.data()));
  std::vector<double> coefficients;
  coefficients.reserve(static_cast<std::size_t>(order_) * NV * NV);
  // The lag matrices are appended A_1 first, each NV*NV values, to fill the (lag, target, source)
  // block of slice t in one call.
  for (const DenseMatrix& A : model.coefficients) coefficients.insert(coefficients.end(), A.values.begin(), A.values.end());
  const std::size_t coefficient_start[4] = {at, 0, 0, 0};
  const std::size_t coefficient_count[4] = {1, static_cast<std::size_t>(order_), NV, NV};
  file_.Check(Netcdf().put_vara_double(id, coefficients_, coefficient_start, coefficient_count, coefficients.data()));
  file_.Check(Netcdf().put_var1_double(id, modulus_, &at, &largest_modulus));
  file_.Check(Netcdf().put_var1_double(id, error_, &at, &model.fit.error_estimate));
  const long long first = first_sample;
  file_.Check(Netcdf().put_var1_longlong(id, first_, &at, &first));
  // Counts the sigma and coefficient values plus the three scalars (modulus, error estimate and
  // first sample), at the size of a double each.
  file_.Wrote(sizeof(double) * (model.sigma.values.size() + coefficients.size() + 3));
}

void WindowModelsNetcdf::Close() { file_.Close(); }

}  // namespace arflow
