// libnetcdf loaded when first used: a library that can't be loaded, or one
// without the functions, is refused with a message that names it and the
// package to install.

#include "analysis/results/netcdf_library.h"

#include <gtest/gtest.h>

#include <string>

#include "toolkit/file_error.h"

namespace arflow {
namespace {

std::string RefusalOf(const std::string& shared_object, const std::string& package) {
  try {
    LoadNetcdf(shared_object, package);
  } catch (const FileError& e) {
    return e.what();
  }
  return "loaded";
}

TEST(NetcdfLibrary, RefusesALibraryThatIsMissingOrHasNoNetcdf) {
  const std::string missing = RefusalOf("libarflow-absent.so.1", "libarflow-absent1");
  const std::string prefix = "can't load libarflow-absent.so.1 for the netCDF files: libarflow-absent.so.1: ";
  const std::string suffix = "; install Debian's libarflow-absent1";
  EXPECT_EQ(missing.substr(0, prefix.size()), prefix) << missing;
  ASSERT_GT(missing.size(), suffix.size()) << missing;
  EXPECT_EQ(missing.substr(missing.size() - suffix.size()), suffix) << missing;
  // A library that loads but isn't libnetcdf.
  EXPECT_EQ(RefusalOf("libm.so.6", "libnetcdf19"),
            "libm.so.6 has no nc_strerror for the netCDF files; install Debian's libnetcdf19");
}

TEST(NetcdfLibrary, LoadsTheOneArflowWasBuiltWith) {
  const NetcdfLibrary& library = Netcdf();
  EXPECT_EQ(&Netcdf(), &library);
  EXPECT_STREQ(library.strerror(NC_ENOTNC), "NetCDF: Unknown file format");
}

}  // namespace
}  // namespace arflow
