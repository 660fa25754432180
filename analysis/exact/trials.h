#pragma once

// Many trials, one model: the samples of a pooled fit are one NT x NV matrix
// that holds the trials one after another, in the order given, and Trials
// says where each ends and how the trials are centred. Every lag of the fit
// is taken inside its own trial: no product spans two trials. No lengths, or
// one, is a single recording, whose fit is the one it has always been.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/containers.h"

namespace arflow {

// How the trials are centred before the fit.
enum class Demeaning {
  // Each trial's own column means, as a single recording's are removed.
  kTrial,
  // First the mean over the trials at each time point (the evoked response),
  // then each trial's column means; the trials must be of one length.
  kEnsemble,
  // Nothing is removed.
  kNone,
};

// "trial", "ensemble" or "none".
const char* DemeaningName(Demeaning demeaning);
std::optional<Demeaning> ParseDemeaning(std::string_view name);

struct Trials {
  // The length of each trial, in samples, in the order of the rows; empty
  // or one entry: one recording.
  std::vector<int64_t> lengths;
  Demeaning demeaning = Demeaning::kTrial;
  // For the record: the trials cut from events that were left out because
  // their span left the recording.
  int64_t dropped = 0;
  // For the messages: where each trial came from (its file), empty where
  // unknown; either empty or one per length.
  std::vector<std::string> names;
};

// Trial k (0-based) of a sample matrix: its first row (1-based) and its
// number of rows.
struct TrialSpan {
  int32_t first = 1;
  int32_t length = 0;

  int32_t last() const { return first + length - 1; }
};

// The spans of `trials` over NT rows: one span of NT rows when there are no
// lengths. Throws std::invalid_argument when a length is below 1 or the
// lengths don't add up to NT.
std::vector<TrialSpan> SpansOf(const Trials& trials, int32_t NT);

// The number of trials: 1 without lengths.
int32_t TrialCount(const Trials& trials);

// The lagged observations of a fit of order P: each trial's samples after
// its first P, added up.
int64_t LaggedObservations(const std::vector<TrialSpan>& spans, int32_t P);

// "trial 3" or, with a name, "trial 3 (b.txt)"; k is 0-based.
std::string TrialLabel(const Trials& trials, std::size_t k);

// The refusals of a pooled fit before any arithmetic, std::invalid_argument:
// lengths that don't fit the samples, a trial shorter than P + 1 samples
// (naming it), ensemble demeaning of trials of different lengths.
void CheckTrials(const Trials& trials, int32_t NT, int32_t P);

// Centres X as `trials` says. One span with kTrial is SubtractColumnMeans
// itself; each trial's column means are formed in the same way (long double,
// row order, a constant column centred to exactly zero), and the ensemble
// mean at each time point in long double over the trials in their order.
// Throws std::invalid_argument for ensemble demeaning of trials of
// different lengths.
void RemoveTrialMeans(Matrix& X, const std::vector<TrialSpan>& spans, Demeaning demeaning);

// A copy of the rows of one span of X, for work that reads a trial of
// samples that others may read at the same time.
Matrix CopyOfTrial(const Matrix& X, const TrialSpan& span);

}  // namespace arflow
