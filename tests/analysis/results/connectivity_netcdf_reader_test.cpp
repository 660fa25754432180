// Reading a measure's file of a run over time back: what the writer was
// given comes back in the measures' layout, and a file of any other kind is
// refused with a message naming it.

#include "analysis/results/connectivity_netcdf_reader.h"

#include <gtest/gtest.h>

#include "analysis/results/connectivity_netcdf.h"
#include "analysis/results/netcdf_library.h"
#include "tests/scratch_folder.h"

namespace arflow {
namespace {

using testing_files::ScratchFolder;

// A value that tells its window, frequency, target and source apart.
double Entry(int32_t t, int32_t f, int32_t to, int32_t from) { return t + f / 10.0 + to / 100.0 + from / 1000.0; }

// Writes one time step per entry of layout.times, each as F blocks of NV×NV values ordered
// frequency, then target i, then source j, and returns the path. Every value comes from Entry, so
// a value read from the wrong position shows up as a wrong number.
std::string WriteConnectivity(const ScratchFolder& folder, const std::string& name, ConnectivityLayout layout) {
  const std::string path = folder.Path(name);
  const int32_t NV = static_cast<int32_t>(layout.node_names.size());
  const int32_t F = static_cast<int32_t>(layout.freqs.size());
  ConnectivityNetcdf file(path, layout);
  // A layout without times still gets one Write at step 0, so the spectral file of the refusal
  // test holds data and is turned away only for its kind.
  const int32_t times = std::max<int32_t>(1, static_cast<int32_t>(layout.times.size()));
  for (int32_t t = 0; t < times; ++t) {
    std::vector<double> values;
    for (int32_t f = 0; f < F; ++f)
      for (int32_t i = 0; i < NV; ++i)
        for (int32_t j = 0; j < NV; ++j) values.push_back(Entry(t, f, i, j));
    file.Write(t, values);
  }
  // The file is closed before its path is returned, so the reader opens it only after the writer
  // is done.
  file.Close();
  return path;
}

// The sizes are three series, four frequencies and five times, so a mixed-up axis changes the
// value count or the values themselves.
ConnectivityLayout ThreeSeries() {
  ConnectivityLayout layout;
  layout.method = "gpdc";
  layout.node_names = {"Fz", "Cz", "Pz"};
  layout.freqs = {0, 8, 16, 24};
  layout.times = {2, 3, 4, 5, 6};
  return layout;
}

TEST(ConnectivityNetcdfReader, GivesBackWhatTheWriterWasGiven) {
  const ScratchFolder folder;
  const ConnectivityLayout layout = ThreeSeries();
  const ConnectivityOverTime read = ReadConnectivityNetcdf(WriteConnectivity(folder, "eeg-gPDC.nc", layout));
  EXPECT_EQ(read.method, "gpdc");
  EXPECT_EQ(read.node_names, layout.node_names);
  EXPECT_EQ(read.freqs, layout.freqs);
  EXPECT_EQ(read.times, layout.times);
  // 5 windows × 4 frequencies × 3×3 pairs = 180 values.
  ASSERT_EQ(read.values.size(), 5u * 4 * 9);
  for (int32_t t = 0; t < 5; ++t)
    for (int32_t f = 0; f < 4; ++f)
      for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(read.Value(t, f, i, j), Entry(t, f, i, j));
  // Window flattens one time step as (f·NV + i)·NV + j. Index (2·3+1)·3+0 = 21 is frequency 2,
  // target 1, source 0, and Entry(3, 2, 1, 0) = 3.21.
  const std::vector<double> window = read.Window(3);
  EXPECT_EQ(window[(2 * 3 + 1) * 3 + 0], Entry(3, 2, 1, 0));
}

TEST(ConnectivityNetcdfReader, RefusesFilesOfOtherKinds) {
  const ScratchFolder folder;
  // A plain text file under a netCDF-style name.
  const std::string text = folder.Write("notes-gPDC.nc", "not a netCDF file\n");
  // A netCDF file of someone else's.
  const std::string foreign = folder.Path("other-gPDC.nc");
  int id = -1, dimension = -1, variable = -1;
  ASSERT_EQ(Netcdf().create(foreign.c_str(), NC_NETCDF4, &id), NC_NOERR);
  ASSERT_EQ(Netcdf().def_dim(id, "x", 3, &dimension), NC_NOERR);
  ASSERT_EQ(Netcdf().def_var(id, "temperature", NC_DOUBLE, 1, &dimension, &variable), NC_NOERR);
  ASSERT_EQ(Netcdf().close(id), NC_NOERR);
  // One model's spectra, without times.
  ConnectivityLayout single = ThreeSeries();
  // With its times cleared, the layout describes a file with no time axis.
  single.times.clear();
  const std::string spectral = WriteConnectivity(folder, "one-gPDC.nc", single);

  // Only the start of each message is compared. After the colon, the two unreadable files carry
  // text that the reader does not fix.
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {text, "can't read \"" + text + "\": "},
      {foreign, "\"" + foreign + "\" is not a file of connectivity over time that arflow writes: "
                "it has no variable \"__xarray_dataarray_variable__\""},
      {spectral, "\"" + spectral + "\" is not a file of connectivity over time that arflow writes: "
                 "its data_structure isn't \"SpectroTemporalConnectivity\""},
      {folder.Path("missing-gPDC.nc"), "can't read \"" + folder.Path("missing-gPDC.nc") + "\": "},
  };
  for (const auto& c : cases) {
    try {
      ReadConnectivityNetcdf(c.path);
      ADD_FAILURE() << c.path << " was read";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    }
  }
  // ReadWindowModuli turns away the same spectral file.
  EXPECT_THROW(ReadWindowModuli(spectral), std::runtime_error);
}

}  // namespace
}  // namespace arflow
