/*
 * Turns Trials into row spans of one sample matrix, refuses layouts the fit can't use, and centres
 * the samples. SpansOf lays the trials end to end from row 1. CheckTrials checks those spans
 * before any arithmetic. RemoveTrialMeans then centres X in place; LentRows lends a trial's rows
 * by swapping, so the single-recording centring runs on each trial unchanged.
 */
#include "analysis/exact/trials.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "toolkit/column_statistics.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/parallel_for.h"

namespace arflow {

const char* DemeaningName(Demeaning demeaning) {
  switch (demeaning) {
    case Demeaning::kTrial: return "trial";
    case Demeaning::kEnsemble: return "ensemble";
    case Demeaning::kNone: return "none";
  }
  return "";
}

// Matches the exact names that DemeaningName gives; any other text gives nullopt.
std::optional<Demeaning> ParseDemeaning(std::string_view name) {
  for (Demeaning demeaning : {Demeaning::kTrial, Demeaning::kEnsemble, Demeaning::kNone})
    if (name == DemeaningName(demeaning)) return demeaning;
  return std::nullopt;
}

int32_t TrialCount(const Trials& trials) {
  return trials.lengths.empty() ? 1 : static_cast<int32_t>(trials.lengths.size());
}

std::vector<TrialSpan> SpansOf(const Trials& trials, int32_t NT) {
  if (trials.lengths.empty()) return {{1, NT}};
  std::vector<TrialSpan> spans;
  spans.reserve(trials.lengths.size());
  // Kept in int64_t so that a sum of lengths past the int32_t range is still compared with NT
  // correctly.
  int64_t first = 1;
  for (std::size_t k = 0; k < trials.lengths.size(); ++k) {
    const int64_t length = trials.lengths[k];
    if (length < 1) {
      throw std::invalid_argument(TrialLabel(trials, k) + " has no samples");
    }
    // A trial that would run past row NT stops the loop: lengths {3, 4} over NT = 6 keep only the
    // first span, and the test below throws "add up to 7 samples, the data have 6".
    if (first - 1 + length > NT) break;
    spans.push_back({static_cast<int32_t>(first), static_cast<int32_t>(length)});
    first += length;
  }
  // Also catches lengths that add up to fewer than NT rows.
  if (spans.size() != trials.lengths.size() || first - 1 != NT) {
    int64_t total = 0;
    for (int64_t length : trials.lengths) total += length;
    throw std::invalid_argument("the trial lengths add up to " + std::to_string(total) + " samples, the data have " +
                                std::to_string(NT));
  }
  return spans;
}

int64_t LaggedObservations(const std::vector<TrialSpan>& spans, int32_t P) {
  int64_t observations = 0;
  // A trial of P samples or fewer adds nothing, not a negative count: lengths 10 and 3 at P = 4
  // give 6 + 0 = 6.
  for (const TrialSpan& span : spans) observations += std::max<int64_t>(0, int64_t{span.length} - P);
  return observations;
}

std::string TrialLabel(const Trials& trials, std::size_t k) {
  std::string label = "trial " + std::to_string(k + 1);
  // The name is added only where one is given and is not empty.
  if (k < trials.names.size() && !trials.names[k].empty()) label += " (" + trials.names[k] + ")";
  return label;
}

namespace {

// The rows of one span of X lent as a matrix of their own, without a copy,
// and given back when it goes, also when the work on them throws.
class LentRows {
 public:
  // Each row of the span is swapped with an entry of rows_, so the trial's rows move without being
  // copied. X holds rows_'s entries in their place until the destructor swaps them back. Copying
  // is deleted, because a copy would swap the rows back a second time.
  LentRows(Matrix& X, const TrialSpan& span) : X_(X), span_(span) {
    rows_.NR = span.length;
    rows_.NC = X.NC;
    rows_.M.Allocate(span.length);
    for (int32_t r = 1; r <= span.length; ++r) std::swap(rows_[r], X[span.first + r - 1]);
  }
  ~LentRows() {
    for (int32_t r = 1; r <= span_.length; ++r) std::swap(rows_[r], X_[span_.first + r - 1]);
  }
  LentRows(const LentRows&) = delete;
  LentRows& operator=(const LentRows&) = delete;

  Matrix& matrix() { return rows_; }

 private:
  Matrix& X_;
  TrialSpan span_;
  Matrix rows_;
};

// With no spans, all_of is true and spans[0] is never read.
bool EqualLengths(const std::vector<TrialSpan>& spans) {
  return std::all_of(spans.begin(), spans.end(), [&](const TrialSpan& s) { return s.length == spans[0].length; });
}

void CheckEnsemble(const std::vector<TrialSpan>& spans) {
  if (EqualLengths(spans)) return;
  const auto [shortest, longest] = std::minmax_element(
      spans.begin(), spans.end(), [](const TrialSpan& a, const TrialSpan& b) { return a.length < b.length; });
  throw std::invalid_argument("ensemble demeaning removes the mean over the trials at each time point, so the trials "
                              "must be of one length; these have " +
                              std::to_string(shortest->length) + " to " + std::to_string(longest->length) +
                              " samples: demean each trial (--demean trial) or cut them to one length");
}

}  // namespace

void CheckTrials(const Trials& trials, int32_t NT, int32_t P) {
  // SpansOf throws first, so the later tests always see spans that cover NT exactly.
  const std::vector<TrialSpan> spans = SpansOf(trials, NT);
  if (trials.demeaning == Demeaning::kEnsemble && spans.size() < 2) {
    throw std::invalid_argument("ensemble demeaning removes the mean over the trials at each time point, which "
                                "needs at least 2 trials: one recording is demeaned by its own means");
  }
  // With one length or none, the recording's own length is not refused here.
  if (trials.lengths.size() <= 1) return;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    if (spans[k].length < int64_t{P} + 1) {
      throw std::invalid_argument(TrialLabel(trials, k) + " has " + std::to_string(spans[k].length) +
                                  (spans[k].length == 1 ? " sample" : " samples") + ", fewer than the " +
                                  std::to_string(int64_t{P} + 1) + " that every trial needs at AR order " +
                                  std::to_string(P) + ": leave it out or lower the order");
    }
  }
  if (trials.demeaning == Demeaning::kEnsemble) CheckEnsemble(spans);
}

Matrix CopyOfTrial(const Matrix& X, const TrialSpan& span) {
  Matrix copy;
  Create1(span.length, X.NC, copy);
  for (int32_t r = 1; r <= span.length; ++r) std::copy_n(X[span.first + r - 1].data(), X.NC, copy[r].data());
  return copy;
}

void RemoveTrialMeans(Matrix& X, const std::vector<TrialSpan>& spans, Demeaning demeaning) {
  if (demeaning == Demeaning::kNone) return;
  // After removing the ensemble mean, the code falls through to the per-trial centring below, so
  // kEnsemble removes both means.
  if (demeaning == Demeaning::kEnsemble) {
    if (spans.size() < 2) throw std::invalid_argument("ensemble demeaning needs at least 2 trials");
    CheckEnsemble(spans);
    // Clearing and raising enclose only this arithmetic, so a fault reported here comes from the
    // ensemble means.
    ClearFloatingPointFaults();
    const int32_t n = spans[0].length;
    const auto K = static_cast<long double>(spans.size());
    // The array has NC+1 entries so that it can be indexed from 1 to NC, like the rows.
    std::vector<long double> mean(static_cast<std::size_t>(X.NC) + 1);
    for (int32_t t = 0; t < n; ++t) {
      std::fill(mean.begin(), mean.end(), 0.0L);
      for (const TrialSpan& span : spans) {
        const PVector& row = X[span.first + t];
        // Sums in long double, over the trials in their order. For two trials holding 1 and 3 at a
        // time point, the mean is 2, and the values become -1 and 1.
        for (int32_t j = 1; j <= X.NC; ++j) mean[j] = row[j] + mean[j];
      }
      for (int32_t j = 1; j <= X.NC; ++j) mean[j] = mean[j] / K;
      for (const TrialSpan& span : spans) {
        const PVector& row = X[span.first + t];
        // The subtraction is done in long double and rounded to real once.
        for (int32_t j = 1; j <= X.NC; ++j) row[j] = static_cast<real>(row[j] - mean[j]);
      }
    }
    RaiseFloatingPointFaults();
  }
  // A single recording, or each trial in turn as if it were one.
  if (spans.size() == 1 && spans[0].first == 1 && spans[0].length == X.NR) {
    SubtractColumnMeans(X);
    return;
  }
  // Many trials are centred each on a thread of its own; a few long ones
  // each on every core in turn. A trial's means are its own either way.
  const auto count = static_cast<int32_t>(spans.size());
  ParallelFor(count, [&](int32_t k) {
    // The spans don't overlap, so each task swaps and centres only rows of its own.
    LentRows trial(X, spans[static_cast<std::size_t>(k)]);
    SubtractColumnMeans(trial.matrix());
  }, count >= ThreadLimit() ? ThreadLimit() : 1);
}

}  // namespace arflow
