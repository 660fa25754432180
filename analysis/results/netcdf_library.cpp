#include "analysis/results/netcdf_library.h"

#include <dlfcn.h>

#include <thread>

#include "toolkit/file_error.h"

namespace arflow {

namespace {

template <typename Function>
void Resolve(void* library, const std::string& shared_object, const std::string& package, const char* name,
             Function& function) {
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) {
    throw FileError(shared_object + " has no " + name + " for the netCDF files; install Debian's " + package);
  }
  function = reinterpret_cast<Function>(symbol);
}

}  // namespace

NetcdfLibrary LoadNetcdf(const std::string& shared_object, const std::string& package) {
  // Never closed: the functions are kept for the rest of the process.
  void* library = ::dlopen(shared_object.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    throw FileError("can't load " + shared_object + " for the netCDF files: " + ::dlerror() + "; install Debian's " +
                    package);
  }
  NetcdfLibrary f{};
  const auto resolve = [&](const char* name, auto& function) { Resolve(library, shared_object, package, name, function); };
  resolve("nc_strerror", f.strerror);
  resolve("nc_create", f.create);
  resolve("nc_open", f.open);
  resolve("nc_close", f.close);
  resolve("nc_redef", f.redef);
  resolve("nc_enddef", f.enddef);
  resolve("nc_def_dim", f.def_dim);
  resolve("nc_def_var", f.def_var);
  resolve("nc_def_var_chunking", f.def_var_chunking);
  resolve("nc_put_att_text", f.put_att_text);
  resolve("nc_put_att_string", f.put_att_string);
  resolve("nc_put_att_int", f.put_att_int);
  resolve("nc_put_att_longlong", f.put_att_longlong);
  resolve("nc_put_att_double", f.put_att_double);
  resolve("nc_put_var_string", f.put_var_string);
  resolve("nc_put_var_int", f.put_var_int);
  resolve("nc_put_var_double", f.put_var_double);
  resolve("nc_put_vara_double", f.put_vara_double);
  resolve("nc_put_var1_double", f.put_var1_double);
  resolve("nc_put_var1_longlong", f.put_var1_longlong);
  resolve("nc_inq_varid", f.inq_varid);
  resolve("nc_inq_varndims", f.inq_varndims);
  resolve("nc_inq_vardimid", f.inq_vardimid);
  resolve("nc_inq_dim", f.inq_dim);
  resolve("nc_inq_attlen", f.inq_attlen);
  resolve("nc_get_att_text", f.get_att_text);
  resolve("nc_get_att_string", f.get_att_string);
  resolve("nc_get_att_double", f.get_att_double);
  resolve("nc_get_var_double", f.get_var_double);
  resolve("nc_free_string", f.free_string);
  return f;
}

const NetcdfLibrary& Netcdf() {
  // A function's static is made once however many threads ask at once; when
  // the loading throws, the next call tries again.
  static const NetcdfLibrary library = LoadNetcdf(ARFLOW_NETCDF_LIBRARY, ARFLOW_NETCDF_PACKAGE);
  return library;
}

void LoadNetcdfAhead() {
  // Joined when the program ends, so that nothing is torn down under it.
  static std::jthread loading([] {
    try {
      Netcdf();
    } catch (...) {
      // Netcdf() tries again, and says why, when a file needs it.
    }
  });
}

}  // namespace arflow
