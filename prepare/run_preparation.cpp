#include "prepare/run_preparation.h"

#include <cmath>
#include <optional>
#include <utility>

#include "analysis/exact/minimum_samples.h"
#include "analysis/exact/value_count.h"
#include "prepare/file_exists.h"
#include "prepare/integer_field.h"
#include "toolkit/pinned_messages.h"
#include "toolkit/sample_reader.h"

namespace arflow {
namespace {

// The frequency count doubled must fit a TMatMat of 8196 entries.
constexpr int32_t kMostFrequencies = 4096;

bool Refuse(const PreparationHooks& hooks, const std::string& message) {
  if (hooks.ShowMessage) hooks.ShowMessage(message);
  return false;
}

// Reads one field into value; refuses with `invalid` when it holds no integer.
bool ReadField(const std::string& text, std::string_view invalid, int32_t& value,
               const PreparationHooks& hooks) {
  const std::optional<int32_t> parsed = ParseIntegerField(text);
  if (!parsed) return Refuse(hooks, std::string(invalid));
  value = *parsed;
  return true;
}

// The test as the user's number is checked against 2^k, k the rounded binary
// logarithm, both in floating point.
bool IsPowerOfTwo(int32_t n) {
  const long double k = std::round(std::log(static_cast<long double>(n)) / std::log(2.0L));
  return n == std::llround(std::pow(2.0L, k));
}

// The start of the refusal of a run with fewer samples than its model needs.
std::string TooFewSamples(const RunFields& fields, int64_t fewest) {
  return "too few samples: " + std::to_string(fields.P) + " series at AR order " + std::to_string(fields.Q) +
         " need at least " + std::to_string(fewest) + " samples, ";
}

}  // namespace

bool PrepareRun(const FieldTexts& texts, RunFields& fields, const PreparationHooks& hooks) {
  if (!ReadField(texts.Ptxt, pinned::kSeriesNotANumber, fields.P, hooks)) return false;
  if (fields.P < 2) return Refuse(hooks, std::string(pinned::kSeriesBelowTwo));

  if (!ReadField(texts.Qtxt, pinned::kOrderNotANumber, fields.Q, hooks)) return false;
  if (fields.Q < 1) return Refuse(hooks, std::string(pinned::kOrderBelowOne));

  if (!ReadField(texts.NTtxt, pinned::kSamplesNotANumber, fields.NT, hooks)) return false;
  if (fields.NT < 0) return Refuse(hooks, std::string(pinned::kSamplesBelowZero));

  if (!ReadField(texts.NFreqTxt, pinned::kFrequenciesNotANumber, fields.NFreq, hooks)) {
    return false;
  }
  if (fields.NFreq < 8) return Refuse(hooks, std::string(pinned::kFrequenciesBelowEight));
  if (!IsPowerOfTwo(fields.NFreq)) {
    return Refuse(hooks, std::string(pinned::kFrequenciesNotAPowerOfTwo));
  }
  if (fields.NFreq > kMostFrequencies) {
    return Refuse(hooks, "error in number of discrete frequencies >4096");
  }
  // The analysis needs the P + 1 lag matrices within the FFT length; without
  // this check the run would write nothing and still report success.
  const bool beyond_frequencies = int64_t{fields.Q} + 1 > 2 * int64_t{fields.NFreq};
  const auto refuse_frequencies = [&hooks] {
    return Refuse(hooks, "error in AR order >= 2 x number of discrete frequencies");
  };
  if (beyond_frequencies && !hooks.frequenciesAfterSamples) return refuse_frequencies();

  const int64_t fewest = hooks.fewestSamples.value_or(MinimumSamples(fields.P, fields.Q));
  if (fields.NT != 0 && fields.NT < fewest) {
    return Refuse(hooks, TooFewSamples(fields, fewest) + std::to_string(fields.NT) + " are asked for");
  }
  if (beyond_frequencies && fields.NT != 0) return refuse_frequencies();

  if (fields.FN.empty()) return Refuse(hooks, std::string(pinned::kSelectInputFile));
  if (!FileExists(fields.FN)) return Refuse(hooks, std::string(pinned::kCantFindFile));

  if (hooks.LoadSamples) {
    fields.NFreq *= 2;
    Destroy1(fields.X);
    return hooks.LoadSamples(fields);
  }

  // Counting a large file in pieces gives its rows from the same pass, where
  // its lines each hold a row: a second pass would read the same values.
  Matrix counted_rows;
  if (fields.NT == 0) {
    const ValueCount count = hooks.leaveSamplesInFile ? CountValues(fields.FN)
                                                      : CountValuesAndRows(fields.FN, fields.P, counted_rows);
    fields.NT = count.values / fields.P;
    // A count cut short by text explains a refusal better than the numbers do.
    const std::string stopped = count.token_has_comma
                                    ? count.where
                                    : "the count of values stopped at " + count.where + "; give " +
                                          hooks.samplesFieldName + " to read files with remarks";
    if (fields.NT < fewest && count.stopped_at_text) return Refuse(hooks, stopped);
    if (fields.NT == 0) return Refuse(hooks, "error in file: fewer values than time series");
    if (fields.NT < fewest) {
      return Refuse(hooks, TooFewSamples(fields, fewest) + "the file gives " + std::to_string(fields.NT));
    }
    if (beyond_frequencies) return refuse_frequencies();
    if (count.stopped_at_text && hooks.Warn) hooks.Warn(stopped);
    if (hooks.ShowSampleCount) hooks.ShowSampleCount(std::to_string(fields.NT));
    if (hooks.ProcessMessages) hooks.ProcessMessages();
  }

  fields.NFreq *= 2;

  // Every load starts from an empty matrix.
  Destroy1(fields.X);
  if (hooks.leaveSamplesInFile) return true;
  if (counted_rows.NR == fields.NT) {
    std::swap(fields.X, counted_rows);
    return true;
  }
  std::string why;
  if (!ReadTxt1(fields.NT, fields.P, fields.FN, fields.X, &why)) {
    return Refuse(hooks, "error in file: " + why);
  }
  return true;
}

}  // namespace arflow
