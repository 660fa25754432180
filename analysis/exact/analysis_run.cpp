/*
 * Runs one analysis in two parts. FitExactly turns the samples into fitted functions.
 * WriteResultFiles checks and writes the model file, then computes the transfer matrices once and
 * uses them for the iCoh table and then the gPDC table. Each step's start and each written file go
 * to the observer. The spectrum stores belong to WriteResultFiles, while iCoh_Do1 frees the fitted
 * functions after the write.
 */
#include "analysis/exact/analysis_run.h"

#include <memory>
#include <stdexcept>

#include "analysis/exact/connectivity_table_writer.h"
#include "analysis/exact/exact_fit.h"
#include "analysis/exact/measures.h"
#include "analysis/exact/result_guards.h"
#include "analysis/exact/result_names.h"
#include "analysis/exact/transfer_matrices.h"
#include "toolkit/file_error.h"
#include "toolkit/model_writer.h"

namespace arflow {

const char* RunStepName(RunStep step) {
  switch (step) {
    case RunStep::kCovariance: return "covariance";
    case RunStep::kSweeps: return "sweeps";
    case RunStep::kSpectra: return "spectra";
    case RunStep::kWriting: return "writing";
  }
  return "";
}

void WriteResultFiles(const std::string& SaveFN, int32_t NV, int32_t P, int32_t NFreqs, const TMatMat& ACFunc,
                      const RunObserver& observer) {
  // The order guard is repeated here because WriteResultFiles can be called without iCoh_Do1.
  if (P + 1 > NFreqs) return;
  CheckFittedModel(NV, P, ACFunc);
  observer.Begin(RunStep::kWriting);
  const std::string model_file = ReplaceExtension(SaveFN, kModelFileSuffix);
  std::string error;
  if (!WriteTxt1(model_file, P + 1, ACFunc, &error)) throw FileError(error);
  observer.Written(model_file);

  // The stores of the spectra are large arrays of matrix headers: on the
  // heap, and released in the run's order when the tables are written.
  auto CCrssJ2IRe = std::make_unique<TMatMat>();
  auto CCrssJ2IIm = std::make_unique<TMatMat>();
  auto CCrss2 = std::make_unique<TMatMat>();
  observer.Begin(RunStep::kSpectra);
  // These transfer matrices cover all NFreqs frequencies and are shared by both measures.
  AutoCo2FFT(NV, NFreqs, P, ACFunc, *CCrssJ2IRe, *CCrssJ2IIm);
  iCoh_0(NV, NFreqs, ACFunc[1], *CCrssJ2IRe, *CCrssJ2IIm, *CCrss2);
  CheckMeasureTable("iCoh", NV, NFreqs, *CCrss2);
  observer.Begin(RunStep::kWriting);
  const std::string icoh_table = ReplaceExtension(SaveFN, kICohTableSuffix);
  WriteTxt1x(icoh_table, NFreqs, *CCrss2);
  observer.Written(icoh_table);
  observer.Begin(RunStep::kSpectra);
  // GPDC reuses the CCrss2 that iCoh_0 created, so the iCoh table must already be written.
  GPDC(NV, NFreqs, ACFunc[1], *CCrssJ2IRe, *CCrssJ2IIm, *CCrss2);
  CheckMeasureTable("gPDC", NV, NFreqs, *CCrss2);
  observer.Begin(RunStep::kWriting);
  const std::string gpdc_table = ReplaceExtension(SaveFN, kGPDCTableSuffix);
  WriteTxt1x(gpdc_table, NFreqs, *CCrss2);
  observer.Written(gpdc_table);
  Destroy3(NFreqs, *CCrss2);
  Destroy3(NFreqs, *CCrssJ2IRe);
  Destroy3(NFreqs, *CCrssJ2IIm);
}

void iCoh_Do1(const std::string& SaveFN, Matrix& X, int32_t P, int32_t NFreqs, const RunObserver& observer) {
  if (P + 1 > NFreqs) return;
  if (X.NR == 0) throw std::invalid_argument("there are no samples to analyse");
  // The false argument means the inverse of the lagged covariance is not kept, since no result
  // file uses it.
  const ExactFit fit = FitExactly(X, P, false, observer);
  WriteResultFiles(SaveFN, X.NC, P, NFreqs, *fit.ACFunc, observer);
  // This frees the P+1 fitted matrices that AutoCovMatToFunc3 created.
  Destroy3(P + 1, *fit.ACFunc);
  if (observer.progress) observer.progress(1);
}

}  // namespace arflow
