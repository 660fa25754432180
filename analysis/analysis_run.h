#pragma once

// One analysis of a sample matrix, from the samples to the three result files.

#include <cstdint>
#include <functional>
#include <string>

#include "analysis/mvar_fit.h"
#include "toolkit/containers.h"

namespace arflow {

// What a caller may want to follow of a run. An empty function is not called.
struct RunObserver {
  RunProgress progress;                                   // the fraction of the run done
  std::function<void(const std::string& path)> written;  // after each result file is closed
};

// Fits the MVAR model of order P to X (NT rows of samples by NV columns of
// series), computes iCoh and gPDC at the NFreqs/2 frequencies from zero up to
// one step below Nyquist (NFreqs, the FFT length, a power of two), and writes
// next to SaveFN, its extension replaced: "-Noisevar-ARcoeff.txt" (the noise
// covariance and the P AR matrices), "-iCoh.txt" and "-gPDC.txt".
// X comes back with its column means removed. P+1 > NFreqs does nothing.
//
// Throws SweepFailure when the lagged covariance is singular (nothing is
// written then), FileError when a result file cannot be written (within
// WriteAllOrNothing, toolkit/result_batch.h, none of the run's files is then
// put in place), FloatingPointFault for an arithmetic fault, and
// std::invalid_argument for a matrix without samples. Whatever the outcome,
// the run's work storage is released before it returns.
void iCoh_Do1(const std::string& SaveFN, Matrix& X, int32_t P, int32_t NFreqs,
              const RunObserver& observer = {});

}  // namespace arflow
