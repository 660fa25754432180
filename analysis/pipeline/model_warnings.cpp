/*
 * Turns a model's record into the warnings a run reports, each a code with a sentence saying what
 * to do. WarningsOf appends them in one fixed order: the order search (only when the order was
 * chosen), instability, non-white residuals, too few observations per coefficient, event channels,
 * then the fast fit's lost digits. Each check reads only the part of the record it needs, so a
 * part the record lacks raises nothing. Series are named through SeriesText and WithChannelNames,
 * so the channel name follows the series number where the record's source knows it.
 */
#include "analysis/pipeline/model_warnings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "analysis/pipeline/series_names.h"

namespace arflow {

namespace {

// Formats one double with a printf format. Text longer than the 64-character buffer is cut short
// by snprintf rather than overflowing.
std::string Number(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// "= 5e-77", or where the p-value underflowed to 0, the bound it is below.
std::string PValueText(double p) { return p > 0 ? "= " + Number("%.2g", p) : "< 1e-300"; }

// Case-blind equality: the lengths must match first, so "status" matches "Status" but "Status2"
// does not.
bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Raises nothing without an order_selection. The stopped search is checked first, so at most one
// of the two order warnings is raised; the criterion's name is shown in capitals.
void OrderWarnings(const ModelRecord& record, std::vector<ModelWarning>& warnings) {
  if (!record.order_selection) return;
  const OrderTable& table = record.order_selection->table;
  const std::string criterion = [&] {
    std::string name(CriterionName(record.order_selection->criterion));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    return name;
  }();
  // A non-empty `stopped` means the table ended early. The message gives the count of rows reached
  // and the stopped reason, with its series numbers named by channel.
  if (!table.stopped.empty()) {
    std::string message = "the order search stopped after order " + std::to_string(table.rows.size()) + " (" +
                          criterion + " chooses order " + std::to_string(record.order) +
                          "): " + WithChannelNames(table.stopped, record.source.channels);
    // Without a series predicted exactly, the reason has said what to do.
    if (table.predicted_exactly > 0) {
      // predicted_exactly is a series number counted from 1; zero means no series was found
      // predicted exactly.
      message += "; " + SeriesText(table.predicted_exactly, record.source.channels) +
                 " is predicted exactly by its past, as a generated signal is: leave it out";
    }
    warnings.push_back({std::string(kOrderSearchStopped), message});
  } else if (record.order == table.max_order) {
    warnings.push_back({std::string(kOrderAtLargest),
                        "the order " + criterion + " chooses, " + std::to_string(record.order) +
                            ", is the largest compared: try a larger --max-order; if it keeps rising, the data "
                            "can't tell the order"});
  }
}

}  // namespace

// The three fixed names match in any case; the "STI" prefix is case-sensitive, so "sti 014" is not
// an event channel.
bool IsEventChannel(std::string_view name) {
  return SameLetters(name, "Status") || SameLetters(name, "TRIGGER") || SameLetters(name, "EDF Annotations") ||
         name.starts_with("STI");
}

std::vector<ModelWarning> WarningsOf(const ModelRecord& record, bool order_chosen) {
  std::vector<ModelWarning> warnings;
  if (order_chosen) OrderWarnings(record, warnings);
  // Only when stability was found for this record.
  if (record.stability && !record.stability->stable) {
    warnings.push_back({std::string(kUnstable),
                        "the model is not stable: the largest modulus of its eigenvalues is " +
                            ModulusText(record.stability->largest_modulus) +
                            ", not below 1, so it describes no stationary process: remove a trend or drift "
                            "(high-pass filter the recording) or try another order"});
  }
  // Raised when the adjusted p-value is below 0.01; the count of lags tested is included in the
  // message.
  if (record.whiteness && record.whiteness->p_value_adjusted < kWhitenessWarningLevel) {
    warnings.push_back({std::string(kResidualsNotWhite),
                        "the residuals are not white (adjusted portmanteau p " +
                            PValueText(record.whiteness->p_value_adjusted) + " at " +
                            std::to_string(record.whiteness->lags) +
                            " lags, below 0.01): the model leaves structure unexplained; try a larger order "
                            "(--order auto)"});
  }
  // A zero series count, order or sample count would give no meaningful ratio, so the check is
  // skipped.
  if (record.series > 0 && record.order > 0 && record.samples > 0) {
    // Example: 8 series at order 5 give 40 coefficients; 300 samples make 7.5 per coefficient,
    // below 10, so the warning is raised.
    const double coefficients = static_cast<double>(record.series) * record.order;
    // Over trials, the lagged observations pooled: each trial's first P
    // samples are no observation.
    const bool pooled = record.trials && record.trials->count > 1;
    // In 64 bits so that count × order can't overflow. Example: 400 samples in 4 trials at order 5
    // give 400 − 20 = 380 observations.
    const int64_t observations =
        pooled ? int64_t{record.samples} - int64_t{record.trials->count} * record.order : int64_t{record.samples};
    const double ratio = static_cast<double>(observations) / coefficients;
    if (ratio < kLeastSamplesPerCoefficient) {
      warnings.push_back({std::string(kFewObservations),
                          "only " + Number("%.3g", ratio) + " samples per coefficient (" +
                              std::to_string(observations) +
                              (pooled ? " lagged observations of " + std::to_string(record.trials->count) + " trials"
                                      : std::string(" samples")) +
                              " / (" + std::to_string(record.series) + " series x order " +
                              std::to_string(record.order) +
                              ")), fewer than 10: the estimates are mostly noise; use fewer channels, a lower "
                              "order or " + (pooled ? "more trials" : "a longer recording")});
    }
  }
  // Each event channel raises its own warning; i + 1 turns the index into the series number
  // SeriesText counts from 1.
  for (std::size_t i = 0; i < record.source.channels.size(); ++i) {
    const std::string& name = record.source.channels[i];
    if (!IsEventChannel(name)) continue;
    warnings.push_back({std::string(kEventChannel),
                        SeriesText(static_cast<int32_t>(i) + 1, record.source.channels) +
                            " holds triggers, stimuli or annotations, not a signal: leave it out with "
                            "--channels"});
  }
  // Written as !(estimate <= limit) so that a NaN estimate also raises the warning.
  if (record.fit_error_estimate && !(*record.fit_error_estimate <= kFastFitDigitsAtRisk)) {
    warnings.push_back({std::string(kFastFitDigits),
                        "the fast fit may have lost digits: its coefficients may be off by about " +
                            Number("%.1e", *record.fit_error_estimate) +
                            " of their size, for some series nearly repeat others; run without --fast, or "
                            "leave out a channel that repeats others"});
  }
  return warnings;
}

}  // namespace arflow
