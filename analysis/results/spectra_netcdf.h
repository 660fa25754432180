#pragma once

// --netcdf of a run of one model: its iCoh and gPDC tables as
// MNE-Connectivity's SpectralConnectivity files, NAME-iCoh.nc and
// NAME-gPDC.nc (analysis/results/connectivity_netcdf.h), with the values of
// the tables just written and, at frequency zero, where the tables hold 0,
// the model's values, as the CSV gives them; and one file of each further
// spectral measure of the run, NAME-PDC.nc, NAME-DTF.nc, ..., from its
// table, its method the measure's name ("pdc").

#include <functional>
#include <string>

#include "analysis/results/model_record.h"

namespace arflow {

// After the run that wrote its tables under `base`: the files, named by the
// run's `record` (its channels, rate and measures), each handed to `written`. Throws
// ResultFileError when a table can't be read back, FileError when a file
// can't be written.
void WriteSpectraNetcdf(const std::string& base, const ModelRecord& record,
                        const std::function<void(const std::string& path)>& written);

}  // namespace arflow
