#pragma once

// One analysis of a sample matrix, from the samples to the three result files.

#include <cstdint>
#include <functional>
#include <string>

#include "analysis/fitted_model.h"
#include "analysis/mvar_fit.h"
#include "toolkit/containers.h"

namespace arflow {

// The steps of a run, in their order; writing alternates with spectra.
enum class RunStep { kCovariance, kSweeps, kSpectra, kWriting };

// "covariance", "sweeps", "spectra" or "writing".
const char* RunStepName(RunStep step);

// What a caller may want to follow of a run. An empty function is not called.
struct RunObserver {
  RunProgress progress;                                   // the fraction of the run done
  std::function<void(RunStep step)> step;                 // as each step begins
  std::function<void(const std::string& path)> written;  // after each result file is closed
};

// Fits the MVAR model of order P to X (NT rows of samples by NV columns of
// series), computes iCoh and gPDC at the NFreqs/2 frequencies from zero up to
// one step below Nyquist (NFreqs, the FFT length, a power of two), and writes
// next to SaveFN, its extension replaced: "-Noisevar-ARcoeff.txt" (the noise
// covariance and the P AR matrices), "-iCoh.txt" and "-gPDC.txt".
// X comes back with its column means removed. P+1 > NFreqs does nothing.
//
// Throws ModelRefusal when the model can't be estimated from X, and then
// nothing is written: SweepFailure when the lagged covariance is singular or
// a lagged series is a combination of others, and the refusals of
// CheckFittedModel and CheckMeasureTable, the last guards before each file
// (the files written before a refused table stay). Throws FileError when a result file cannot be written (the files
// written before it stay), FloatingPointFault for an arithmetic fault, and
// std::invalid_argument for a matrix without samples. Whatever the outcome,
// the run's work storage is released before it returns.
void iCoh_Do1(const std::string& SaveFN, Matrix& X, int32_t P, int32_t NFreqs,
              const RunObserver& observer = {});

// The same three files from a model fitted in memory: for the samples and the
// order that iCoh_Do1 is given, the same bytes. Only `written` and `step` of the
// observer are called. P+1 > NFreqs does nothing; throws as iCoh_Do1 does once
// it has its fit.
void WriteResults(const std::string& SaveFN, const FittedModel& model, int32_t NFreqs,
                  const RunObserver& observer = {});

}  // namespace arflow
