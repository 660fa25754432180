#pragma once

// The significance a run of arflow-cli asks for, computed before any file is
// written so that a refusal writes nothing.

#include <optional>

#include "analysis/fitted_model.h"
#include "analysis/model_record.h"
#include "analysis/significance.h"
#include "analysis/spectra_csv.h"
#include "analysis/surrogates.h"
#include "analysis/threshold_tables.h"
#include "cli/command_line.h"

namespace arflow {

struct SignificanceStep {
  std::optional<Significance> asymptotic;
  std::optional<SurrogateSignificance> surrogate;
  SignificanceRecord record;

  ThresholdTables Thresholds() const;
  // The columns of the CSV, with the discoveries when `fdr`.
  SignificanceColumns CsvColumns(bool fdr) const;
};

// Nothing when the options ask for no significance. Throws
// std::invalid_argument, with the option to fix, for a level, a number of
// surrogates or a seed that is refused, and what the statistics throw.
std::optional<SignificanceStep> ComputeSignificance(const CliOptions& options, const FittedModel& model,
                                                    int32_t NFreqs, const RunProgress& progress);

}  // namespace arflow
