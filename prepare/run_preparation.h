#pragma once

// The preparation of one analysis run: the four parameter texts and the chosen
// sample file become the run's numbers and its loaded sample matrix. The
// window and the command line share it; what it shows goes through hooks.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "toolkit/containers.h"

namespace arflow {

// The values that one run hands from the preparation to the analysis.
struct RunFields {
  int32_t P = 0;      // number of time series
  int32_t Q = 0;      // AR order
  int32_t NT = 0;     // number of time samples
  int32_t NFreq = 0;  // frequencies as typed; after a preparation that passes, the FFT length
  std::string FN;     // path of the sample file, empty until one is chosen
  Matrix X;           // the samples, NT rows by P columns
};

// The number of frequencies of a run that the preparation passed: its NFreq
// is then the FFT length, twice that number.
inline int32_t FrequenciesOf(const RunFields& fields) { return fields.NFreq / 2; }

// The texts of the fields "Number of time series", "AR order", "Number of
// time samples" and "Number of discrete freqs".
struct FieldTexts {
  std::string Ptxt, Qtxt, NTtxt, NFreqTxt;
};

// What the preparation asks of its caller. An empty hook does nothing.
struct PreparationHooks {
  // Tells the user why the run is refused.
  std::function<void(const std::string& message)> ShowMessage;
  // Shows the number of samples found by the automatic count, in decimal.
  std::function<void(const std::string& count)> ShowSampleCount;
  // Handles the events already waiting, so that the count is seen before the
  // long computation starts.
  std::function<void()> ProcessMessages;
  // Tells the user something the run goes on despite: the automatic count
  // stopped at a token that is not a number.
  std::function<void(const std::string& message)> Warn;
  // How the messages name the number of samples, where they ask for it.
  std::string samplesFieldName = "\"Number of time samples\"";
  // Loads the samples in place of the plain-text count and reader, for the
  // recording formats: NT is then taken as given. False refuses the run
  // after the loader's own message.
  std::function<bool(RunFields& fields)> LoadSamples;
  // Tells the user what the preparation chose on its own: the trigger
  // channels of a recording left out, channels of different units.
  std::function<void(const std::string& message)> Note;
  // An order beyond the FFT length is refused for the frequencies only once
  // the samples are known to allow it, so that the refusal names the limit
  // that binds (the command line); otherwise in the order of the fields, as
  // the window has always refused it.
  bool frequenciesAfterSamples = false;
  // The fewest samples of the file, in place of MinimumSamples(P, Q): one
  // trial of a pooled fit, or a recording to cut trials from, which the fit
  // counts over all the trials.
  std::optional<int64_t> fewestSamples{};
  // The samples are counted and checked but not loaded: fields.X stays
  // empty, for the caller to read them piece by piece (a run over windows).
  // A file that then can't be read in full is refused by that reading.
  bool leaveSamplesInFile = false;
};

// Parses and checks the four texts in the order of the fields, counts the
// samples when the sample text is 0, turns the number of frequencies into the
// FFT length and loads the samples into fields.X.
//
// A run with fewer samples than MinimumSamples(P, Q) is refused, the typed
// count after the checks of the fields, the automatic count once it is made:
//   too few samples: 5 series at AR order 3 need at least 23 samples, the file gives 8
// When the automatic count stops at a token that is not a number, the
// refusal says where if too few samples are left (with commas in the token,
// the hint of NotANumberText), and otherwise Warn does.
//
// True when the analysis may run: then fields.NFreq is twice the number of
// frequencies typed and fields.X holds NT rows of P values. False after
// exactly one message to ShowMessage, the first broken rule; the fields
// assigned before it keep their new values. A sample file that cannot be read
// in full leaves X empty. Faults of the reader and the counter (a value beyond
// the range of double, exhausted memory) pass through as exceptions.
bool PrepareRun(const FieldTexts& texts, RunFields& fields, const PreparationHooks& hooks);

}  // namespace arflow
