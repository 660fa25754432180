/*
 * Builds the extra-output hook for a one-model run. The hook copies the two flags, so it doesn't
 * depend on options, and writes the pictures before the NetCDF spectra, each path going to
 * written.
 */
#include "cli/further_files.h"

#include "analysis/results/spectra_netcdf.h"
#include "cli/spectra_outputs.h"

namespace arflow {

decltype(OutputRequest::more) FurtherFiles(const CliOptions& options) {
  if (!options.plot && !options.netcdf) return {};
  const bool plot = options.plot;
  const bool netcdf = options.netcdf;
  return [plot, netcdf](const std::string& base, const ModelRecord& record,
                        const std::function<void(const std::string&)>& written) {
    if (plot) WritePictures(base, record, written);
    if (netcdf) WriteSpectraNetcdf(base, record, written);
  };
}

}  // namespace arflow
