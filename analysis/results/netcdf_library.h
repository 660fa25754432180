#pragma once

// libnetcdf's functions that arflow calls, from the library loaded by its
// shared object's name the first time a netCDF file is written or read:
// libnetcdf and the forty libraries it brings (HDF5, curl, gnutls, krb5,
// libxml2, ...) cost the start of every other run nothing. netcdf.h gives
// the types, the constants and the functions' signatures.

#include <netcdf.h>

#include <string>

namespace arflow {

struct NetcdfLibrary {
  decltype(&::nc_strerror) strerror;
  decltype(&::nc_create) create;
  decltype(&::nc_open) open;
  decltype(&::nc_close) close;
  decltype(&::nc_redef) redef;
  decltype(&::nc_enddef) enddef;
  decltype(&::nc_def_dim) def_dim;
  decltype(&::nc_def_var) def_var;
  decltype(&::nc_def_var_chunking) def_var_chunking;
  decltype(&::nc_put_att_text) put_att_text;
  decltype(&::nc_put_att_string) put_att_string;
  decltype(&::nc_put_att_int) put_att_int;
  decltype(&::nc_put_att_longlong) put_att_longlong;
  decltype(&::nc_put_att_double) put_att_double;
  decltype(&::nc_put_var_string) put_var_string;
  decltype(&::nc_put_var_int) put_var_int;
  decltype(&::nc_put_var_double) put_var_double;
  decltype(&::nc_put_vara_double) put_vara_double;
  decltype(&::nc_put_var1_double) put_var1_double;
  decltype(&::nc_put_var1_longlong) put_var1_longlong;
  decltype(&::nc_inq_varid) inq_varid;
  decltype(&::nc_inq_varndims) inq_varndims;
  decltype(&::nc_inq_vardimid) inq_vardimid;
  decltype(&::nc_inq_dim) inq_dim;
  decltype(&::nc_inq_attlen) inq_attlen;
  decltype(&::nc_get_att_text) get_att_text;
  decltype(&::nc_get_att_string) get_att_string;
  decltype(&::nc_get_att_double) get_att_double;
  decltype(&::nc_get_var_double) get_var_double;
  decltype(&::nc_free_string) free_string;
};

// libnetcdf's functions, loaded once (by the first caller of any thread).
// Throws FileError ("can't load libnetcdf.so.19 for the netCDF files: <the
// loader's reason>; install Debian's libnetcdf19", or "libnetcdf.so.19 has no
// nc_def_var for the netCDF files; install ...") when the library can't be
// loaded or lacks one of them; a later call tries again.
const NetcdfLibrary& Netcdf();

// Starts loading libnetcdf on a thread of its own, for a run that will write
// netCDF files, so that its loading (some 20 ms of relocations on one core)
// passes while the samples are read: Netcdf() then waits for it. A failure
// is left for Netcdf() to report. The process waits for the loading at its
// end.
void LoadNetcdfAhead();

// The functions from the shared object of that name; `package` is the one to
// install when it can't be loaded. Netcdf() loads the one found when arflow
// was built.
NetcdfLibrary LoadNetcdf(const std::string& shared_object, const std::string& package);

}  // namespace arflow
