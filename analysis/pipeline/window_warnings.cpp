/*
 * Gathers the warnings of a run of models over time. The whole run's record goes through the
 * single-model checks with its sample count set to zero. Two window checks follow: one for windows
 * whose model is not stable, and one for too few pooled samples per coefficient in each window.
 */
#include "analysis/pipeline/window_warnings.h"

#include <cstdio>
#include <string>

#include "analysis/model/model_checks.h"
#include "analysis/pipeline/model_warnings.h"

namespace arflow {

std::vector<ModelWarning> WindowWarningsOf(const ModelRecord& record, bool order_chosen) {
  // The record's samples are those of the whole run, not of a window: its
  // own count of samples per coefficient would say too little.
  ModelRecord whole = record;
  whole.samples = 0;
  std::vector<ModelWarning> warnings = WarningsOf(whole, order_chosen);
  // The record must hold its windows; this is dereferenced without a check.
  const WindowsRecord& windows = *record.windows;
  if (windows.unstable > 0) {
    warnings.push_back({std::string(kUnstable),
                        std::to_string(windows.unstable) + " of the " + std::to_string(windows.count) +
                            " windows have a model that is not stable: the largest modulus of their "
                            "eigenvalues reaches " +
                            ModulusText(windows.largest_modulus) +
                            " (NAME-models.nc has it for every window): remove a trend or drift (high-pass "
                            "filter the recording), or try longer windows or another order"});
  }
  // Guards the division below: with no series or order there are no coefficients to count.
  if (record.series > 0 && record.order > 0) {
    // Over trials a window pools its span of every trial.
    const int64_t pooled = static_cast<int64_t>(windows.length) * (record.trials ? record.trials->count : 1);
    // Without trials, the same 200-sample window with 8 series at order 5 gives 200 / 40 = 5
    // samples per coefficient.
    const double ratio = static_cast<double>(pooled) / (static_cast<double>(record.series) * record.order);
    if (ratio < kLeastSamplesPerCoefficient) {
      char text[32];
      // With three significant digits, 5 prints as "5" and 2.456 as "2.46", well inside the 32
      // bytes.
      std::snprintf(text, sizeof text, "%.3g", ratio);
      warnings.push_back({std::string(kFewObservations),
                          std::string("only ") + text + " samples per coefficient in each window (" +
                              std::to_string(pooled) + " samples / (" + std::to_string(record.series) +
                              " series x order " + std::to_string(record.order) +
                              ")), fewer than 10: the estimates are mostly noise; use longer windows, fewer "
                              "channels or a lower order"});
    }
  }
  return warnings;
}

}  // namespace arflow
