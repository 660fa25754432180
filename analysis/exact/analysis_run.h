#pragma once

// One analysis of a sample matrix, from the samples to the three result files.

#include <cstdint>
#include <string>

#include "analysis/exact/run_observer.h"
#include "toolkit/containers.h"

namespace arflow {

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
// CheckFittedModel and CheckMeasureTable, the last guards before each file.
// Throws FileError when a result file cannot be written (within
// WriteAllOrNothing, toolkit/result_batch.h, none of the run's files is then
// put in place), FloatingPointFault for an arithmetic fault, and
// std::invalid_argument for a matrix without samples. Whatever the outcome,
// the run's work storage is released before it returns.
void iCoh_Do1(const std::string& SaveFN, Matrix& X, int32_t P, int32_t NFreqs,
              const RunObserver& observer = {});

// The three files from the fitted functions ACFunc[1..P+1] (the noise
// covariance, then A_1..A_P, NV x NV each): the steps of iCoh_Do1 after the
// fit, each file checked before it is written. Only `written` and `step` of
// the observer are called. P+1 > NFreqs does nothing; throws as iCoh_Do1 does
// once it has its fit.
void WriteResultFiles(const std::string& SaveFN, int32_t NV, int32_t P, int32_t NFreqs, const TMatMat& ACFunc,
                      const RunObserver& observer = {});

}  // namespace arflow
