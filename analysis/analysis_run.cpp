/*
 * Runs one analysis of a sample matrix and writes its three result files. A WorkStores local to
 * each call holds the covariance and the four function and spectrum stores. iCoh_Do1 fills the
 * covariance, sweeps it and splits it into fitted functions, then hands them to WriteResultFiles.
 * WriteResults starts from a model in memory and takes the same path to the files.
 * WriteResultFiles writes the model file, then the iCoh table, then the gPDC table, and Release
 * frees the stores only after all three files are written.
 */
#include "analysis/analysis_run.h"

#include <memory>
#include <stdexcept>

#include "analysis/connectivity_table_writer.h"
#include "analysis/measures.h"
#include "analysis/result_guards.h"
#include "analysis/result_names.h"
#include "analysis/transfer_matrices.h"
#include "toolkit/file_error.h"
#include "toolkit/model_writer.h"

namespace arflow {

namespace {

// The work stores of one run. They belong to the run, so a run that ends
// early by a fault leaves nothing behind for the next one.
struct WorkStores {
  Matrix ACMat;
  // Each TMatMat store is held through a unique_ptr, so the array itself lives on the heap rather
  // than in the frame of the call.
  std::unique_ptr<TMatMat> ACFunc = std::make_unique<TMatMat>();
  std::unique_ptr<TMatMat> CCrssJ2IRe = std::make_unique<TMatMat>();
  std::unique_ptr<TMatMat> CCrssJ2IIm = std::make_unique<TMatMat>();
  std::unique_ptr<TMatMat> CCrss2 = std::make_unique<TMatMat>();
};

// Steps from the fitted functions in s.ACFunc to the three files, each
// checked before it is written.
void WriteResultFiles(const std::string& SaveFN, int32_t NV, int32_t P, int32_t NFreqs, WorkStores& s,
                      const RunObserver& observer) {
  auto written = [&observer](const std::string& path) {
    if (observer.written) observer.written(path);
  };
  auto begin = [&observer](RunStep step) {
    if (observer.step) observer.step(step);
  };
  // The fit is checked before any file is opened, so a refused model leaves no result file at all.
  CheckFittedModel(NV, P, *s.ACFunc);
  begin(RunStep::kWriting);
  const std::string model_file = ReplaceExtension(SaveFN, kModelFileSuffix);
  std::string error;
  // The model file holds P+1 matrices: the noise covariance, then A_1 to A_P. When WriteTxt1
  // fails, its error text becomes the FileError message.
  if (!WriteTxt1(model_file, P + 1, *s.ACFunc, &error)) throw FileError(error);
  written(model_file);

  begin(RunStep::kSpectra);
  AutoCo2FFT(NV, NFreqs, P, *s.ACFunc, *s.CCrssJ2IRe, *s.CCrssJ2IIm);
  // (*s.ACFunc)[1] is the noise covariance, whose diagonal weights each squared magnitude.
  iCoh_0(NV, NFreqs, (*s.ACFunc)[1], *s.CCrssJ2IRe, *s.CCrssJ2IIm, *s.CCrss2);
  CheckMeasureTable("iCoh", NV, NFreqs, *s.CCrss2);
  begin(RunStep::kWriting);
  const std::string icoh_table = ReplaceExtension(SaveFN, kICohTableSuffix);
  // Only the first NFreqs/2 frequency matrices become data lines; for example, NFreqs 256 gives
  // 128 lines.
  WriteTxt1x(icoh_table, NFreqs, *s.CCrss2);
  written(icoh_table);
  begin(RunStep::kSpectra);
  // GPDC overwrites CCrss2 in place, so the iCoh table must be written before this call.
  GPDC(NV, NFreqs, (*s.ACFunc)[1], *s.CCrssJ2IRe, *s.CCrssJ2IIm, *s.CCrss2);
  CheckMeasureTable("gPDC", NV, NFreqs, *s.CCrss2);
  begin(RunStep::kWriting);
  const std::string gpdc_table = ReplaceExtension(SaveFN, kGPDCTableSuffix);
  WriteTxt1x(gpdc_table, NFreqs, *s.CCrss2);
  written(gpdc_table);
}

// Each store is freed with the count it was created with: NFreqs for the spectrum stores and P+1
// for the fitted functions.
void Release(WorkStores& s, int32_t P, int32_t NFreqs) {
  Destroy3(NFreqs, *s.CCrss2);
  Destroy3(P + 1, *s.ACFunc);
  Destroy3(NFreqs, *s.CCrssJ2IRe);
  Destroy3(NFreqs, *s.CCrssJ2IIm);
  Destroy1(s.ACMat);
}

}  // namespace

const char* RunStepName(RunStep step) {
  switch (step) {
    case RunStep::kCovariance: return "covariance";
    case RunStep::kSweeps: return "sweeps";
    case RunStep::kSpectra: return "spectra";
    case RunStep::kWriting: return "writing";
  }
  return "";
}

void iCoh_Do1(const std::string& SaveFN, Matrix& X, int32_t P, int32_t NFreqs, const RunObserver& observer) {
  // This returns before X is touched, so an order this high leaves X with its means still in it.
  if (P + 1 > NFreqs) return;
  if (X.NR == 0) throw std::invalid_argument("there are no samples to analyse");
  const int32_t NT = X.NR;
  const int32_t NV = X.NC;
  // The NT rank-one updates of the covariance and its NV*P sweeps each pass
  // over the whole triangle; the rest of the run is quick beside them.
  const double covariance_share = static_cast<double>(NT) / (static_cast<double>(NT) + static_cast<double>(NV) * P);
  const RunProgress& progress = observer.progress;
  // This maps a step's own progress from 0 to 1 onto start to start+width of the whole run. With
  // no progress callback it returns an empty function, so the steps report nothing.
  auto report = [&progress](double start, double width) -> RunProgress {
    if (!progress) return {};
    return [&progress, start, width](double fraction) { progress(start + width * fraction); };
  };
  auto begin = [&observer](RunStep step) {
    if (observer.step) observer.step(step);
  };

  WorkStores s;
  begin(RunStep::kCovariance);
  AutoCov3(X, s.ACMat, NT, NV, P, report(0, covariance_share));
  begin(RunStep::kSweeps);
  AutoCovMatToPartial(s.ACMat, NV, P, report(covariance_share, 1 - covariance_share));
  AutoCovMatToFunc3(NV, P, s.ACMat, *s.ACFunc);
  WriteResultFiles(SaveFN, NV, P, NFreqs, s, observer);
  Release(s, P, NFreqs);
  if (progress) progress(1);
}

void WriteResults(const std::string& SaveFN, const FittedModel& model, int32_t NFreqs, const RunObserver& observer) {
  if (model.order + 1 > NFreqs) return;
  WorkStores s;
  // The fitted functions come from the model rather than from covariance and sweeps, so no
  // progress is reported; only step and written are called.
  ModelToFunctions(model, *s.ACFunc);
  WriteResultFiles(SaveFN, model.series, model.order, NFreqs, s, observer);
  Release(s, model.order, NFreqs);
}

}  // namespace arflow
