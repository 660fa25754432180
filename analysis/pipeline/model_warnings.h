#pragma once

// What a run goes on despite: the facts of its record that make a model
// questionable, each a ModelWarning (analysis/results/model_record.h) with a
// code and a sentence that says what to do. RunAnalysis finds them once, for
// the record and for every front end.

#include <string_view>
#include <vector>

#include "analysis/results/model_record.h"

namespace arflow {

// The codes, in the order the warnings are listed.
inline constexpr std::string_view kOrderAtLargest = "order_at_largest";
inline constexpr std::string_view kOrderSearchStopped = "order_search_stopped";
inline constexpr std::string_view kUnstable = "unstable";
inline constexpr std::string_view kResidualsNotWhite = "residuals_not_white";
inline constexpr std::string_view kFewObservations = "few_observations";
inline constexpr std::string_view kEventChannel = "event_channel";
inline constexpr std::string_view kFastFitDigits = "fast_fit_digits";

// Below this adjusted portmanteau p-value the residuals are not white.
inline constexpr double kWhitenessWarningLevel = 0.01;
// Fewer samples per coefficient N / (NV P) than this leave the estimates
// noisy: the rule of thumb for MVAR models (Schloegl and Supp 2006).
inline constexpr double kLeastSamplesPerCoefficient = 10;
// Beyond this estimated relative error the fast fit's coefficients have
// lost digits that a user reads.
inline constexpr double kFastFitDigitsAtRisk = 1e-6;

// Whether a channel of this name carries triggers, stimuli or annotations
// rather than a signal: "Status" (BDF), "TRIGGER", "EDF Annotations" (any
// case), or a name beginning "STI" (MNE's stimulus channels).
bool IsEventChannel(std::string_view name);

// The warnings of a record: with `order_chosen`, the order it chose from
// its order_selection; its stability and whiteness where found, its samples
// per coefficient, its channels and its fit's error estimate. A part the
// record lacks raises nothing.
std::vector<ModelWarning> WarningsOf(const ModelRecord& record, bool order_chosen);

}  // namespace arflow
