/*
 * Reads the NetCDF files of a windowed run back through the Netcdf() wrapper. OpenNetcdf holds the
 * file id for the reader's lifetime. Its helpers turn a failed library status into a
 * std::runtime_error that names the path and, once SetKind is called, the kind of file expected.
 * ReadConnectivityNetcdf first checks the data_structure attribute and the three dimension names.
 * It then reads node_names, freqs, times and the values, and reorders the values from the file's
 * pair-major order into time-major order. ReadWindowModuli reads one series of largest moduli and
 * an optional global sampling rate.
 */
#include "analysis/results/connectivity_netcdf_reader.h"

#include <stdexcept>

#include "analysis/results/netcdf_library.h"

namespace arflow {

namespace {

// The open file, closed however the reading ends.
class OpenNetcdf {
 public:
  // If open fails, the exception leaves the constructor, so the destructor never runs and no close
  // is attempted on the id -1.
  explicit OpenNetcdf(const std::string& path) : path_(path) {
    const int status = Netcdf().open(path.c_str(), NC_NOWRITE, &id_);
    if (status != NC_NOERR) throw std::runtime_error("can't read \"" + path + "\": " + Netcdf().strerror(status));
  }
  OpenNetcdf(const OpenNetcdf&) = delete;
  OpenNetcdf& operator=(const OpenNetcdf&) = delete;
  // Closes the file whether the reader returns or throws. Copying is deleted so that two objects
  // never close the same id.
  ~OpenNetcdf() { Netcdf().close(id_); }

  int id() const { return id_; }

  // "\"x.nc\" is not a file of connectivity over time that arflow writes: ..."
  [[noreturn]] void Refuse(const std::string& what) const {
    // kind_ stays "a file" until SetKind, so a refusal before then reads "\"x.nc\" is not a file
    // that arflow writes: ...".
    throw std::runtime_error("\"" + path_ + "\" is not " + kind_ + " that arflow writes: " + what);
  }
  void Check(int status, const std::string& what) const {
    if (status != NC_NOERR) Refuse(what + " (" + Netcdf().strerror(status) + ")");
  }
  void SetKind(std::string kind) { kind_ = std::move(kind); }

  int Variable(const char* name) const {
    int variable = -1;
    // Check returns only on NC_NOERR, so any id that reaches the caller is one the library set,
    // never the -1 placeholder.
    Check(Netcdf().inq_varid(id_, name, &variable), std::string("it has no variable \"") + name + "\"");
    return variable;
  }
  // The variable's dimensions, checked against their names.
  std::vector<std::size_t> Dimensions(int variable, const std::vector<std::string>& names) const {
    int rank = 0;
    Check(Netcdf().inq_varndims(id_, variable, &rank), "a variable can't be read");
    std::string expected;
    // Joins the expected names with commas for the message, e.g. the connectivity variable's three
    // give "node_in -> node_out, freqs, times".
    for (const std::string& name : names) expected += (expected.empty() ? "" : ", ") + name;
    // The rank is checked before the loop below, so indexing ids by the position in names stays
    // within its rank entries.
    if (rank != static_cast<int>(names.size())) Refuse("a variable isn't over " + expected);
    std::vector<int> ids(static_cast<std::size_t>(rank));
    Check(Netcdf().inq_vardimid(id_, variable, ids.data()), "a variable can't be read");
    std::vector<std::size_t> sizes;
    for (std::size_t d = 0; d < names.size(); ++d) {
      // NC_MAX_NAME + 1 leaves room for the terminating NUL written after the name.
      char name[NC_MAX_NAME + 1];
      std::size_t size = 0;
      Check(Netcdf().inq_dim(id_, ids[d], name, &size), "a dimension can't be read");
      // Order matters as well as names: a variable over (times, freqs) where (freqs, times) is
      // expected is refused.
      if (names[d] != name) Refuse("a variable isn't over " + expected);
      sizes.push_back(size);
    }
    return sizes;
  }
  std::vector<double> Doubles(const char* name, std::size_t size) const {
    const int variable = Variable(name);
    // The caller sizes values from a checked dimension; get_var_double writes every element of the
    // named variable into it.
    std::vector<double> values(size);
    Check(Netcdf().get_var_double(id_, variable, values.data()), std::string("\"") + name + "\" can't be read");
    return values;
  }
  std::string Text(int variable, const char* name) const {
    std::size_t length = 0;
    Check(Netcdf().inq_attlen(id_, variable, name, &length), std::string("it has no attribute \"") + name + "\"");
    // The string is sized to the attribute's length, which get_att_text then fills.
    std::string text(length, '\0');
    Check(Netcdf().get_att_text(id_, variable, name, text.data()), std::string("\"") + name + "\" isn't text");
    return text;
  }

 private:
  std::string path_;
  std::string kind_ = "a file";
  int id_ = -1;
};

}  // namespace

std::vector<double> ConnectivityOverTime::Window(int32_t t) const {
  // Elements per window are Freqs × NV × NV. With 3 frequencies and 2 nodes that is 12, so window
  // t covers elements 12t to 12t + 11; t is expected in 0 to Times() - 1.
  const std::size_t size = static_cast<std::size_t>(Freqs()) * NV() * NV();
  const auto first = values.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(t) * size);
  return {first, first + static_cast<std::ptrdiff_t>(size)};
}

ConnectivityOverTime ReadConnectivityNetcdf(const std::string& path) {
  OpenNetcdf file(path);
  file.SetKind("a file of connectivity over time");
  const int variable = file.Variable("__xarray_dataarray_variable__");
  if (file.Text(variable, "data_structure") != "SpectroTemporalConnectivity")
    file.Refuse("its data_structure isn't \"SpectroTemporalConnectivity\"");
  const std::vector<std::size_t> sizes = file.Dimensions(variable, {"node_in -> node_out", "freqs", "times"});
  // A data variable with no frequency or no window is refused before anything is read from it.
  if (sizes[1] == 0 || sizes[2] == 0) file.Refuse("it holds no frequencies or no windows");
  ConnectivityOverTime result;
  result.method = file.Text(variable, "method");

  std::size_t names = 0;
  // get_att_string allocates each name. They are copied into node_names and released by
  // free_string before the count check, so a refusal there leaks nothing.
  file.Check(Netcdf().inq_attlen(file.id(), variable, "node_names", &names), "it has no attribute \"node_names\"");
  std::vector<char*> texts(names);
  file.Check(Netcdf().get_att_string(file.id(), variable, "node_names", texts.data()), "its node_names aren't strings");
  for (char* text : texts) result.node_names.emplace_back(text);
  Netcdf().free_string(names, texts.data());
  // The pair dimension counts ordered pairs, including each node with itself: 3 names need 9
  // pairs.
  if (names * names != sizes[0])
    file.Refuse(std::to_string(names) + " node_names for " + std::to_string(sizes[0]) + " nodes");

  result.freqs = file.Doubles("freqs", sizes[1]);
  result.times = file.Doubles("times", sizes[2]);
  // The file's order is (pair, frequency, time); the result's (time, frequency, pair).
  std::vector<double> stored(sizes[0] * sizes[1] * sizes[2]);
  file.Check(Netcdf().get_var_double(file.id(), variable, stored.data()), "its values can't be read");
  result.values.resize(stored.size());
  // Stored index (pair F + f) T + t moves to (t F + f) P + pair. For example, with P 4, F 2 and T
  // 3, stored index 7 is pair 1, f 0, t 1, and it lands at (1·2 + 0)·4 + 1 = 9.
  for (std::size_t pair = 0; pair < sizes[0]; ++pair)
    for (std::size_t f = 0; f < sizes[1]; ++f)
      for (std::size_t t = 0; t < sizes[2]; ++t)
        result.values[(t * sizes[1] + f) * sizes[0] + pair] = stored[(pair * sizes[1] + f) * sizes[2] + t];
  return result;
}

WindowModuli ReadWindowModuli(const std::string& path) {
  OpenNetcdf file(path);
  file.SetKind("a file of models over time");
  const int modulus = file.Variable("largest_modulus");
  // Dimensions has already refused any rank but one, so element 0 exists.
  const std::size_t times = file.Dimensions(modulus, {"times"})[0];
  WindowModuli result;
  result.times = file.Doubles("times", times);
  result.largest_modulus = file.Doubles("largest_modulus", times);
  double rate = 0;
  // The rate is optional: any failure to read it, whether it is absent or of another type, leaves
  // sampling_rate_hz empty instead of refusing the file.
  if (Netcdf().get_att_double(file.id(), NC_GLOBAL, "sampling_rate_hz", &rate) == NC_NOERR) result.sampling_rate_hz = rate;
  return result;
}

}  // namespace arflow
