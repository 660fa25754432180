/*
 * Puts channel names beside series numbers in messages. SeriesText forms one "series N (name)";
 * WithChannelNames rewrites every standalone "series N" in a message through it.
 * RethrowWithChannelNames, called inside a catch block, rethrows the handled exception with its
 * message rewritten, keeping its type.
 */
#include "analysis/pipeline/series_names.h"

#include <cctype>
#include <charconv>
#include <stdexcept>
#include <string_view>

#include "analysis/exact/mvar_fit.h"

namespace arflow {

std::string SeriesText(int32_t series, const std::vector<std::string>& channels) {
  std::string text = "series " + std::to_string(series);
  // Numbers outside 1..channels.size(), zero and negatives among them, keep the plain "series N".
  if (series < 1 || series > static_cast<int32_t>(channels.size())) return text;
  const std::string& name = channels[series - 1];
  // Example: with channels {"1", "2"}, series 2 stays "series 2", since its name repeats its
  // number.
  if (name.empty() || name == std::to_string(series)) return text;
  return text + " (" + name + ")";
}

std::string WithChannelNames(const std::string& message, const std::vector<std::string>& channels) {
  constexpr std::string_view kWord = "series ";
  std::string named;
  std::size_t at = 0;
  // Text between matches is copied unchanged; `at` moves past each match's digits, so the scan
  // never reads the same text twice.
  for (std::size_t found; (found = message.find(kWord, at)) != std::string::npos;) {
    const std::size_t digits = found + kWord.size();
    std::size_t end = digits;
    while (end < message.size() && message[end] >= '0' && message[end] <= '9') ++end;
    int32_t series = 0;
    // from_chars fails on a run of digits too long for int32_t, which then stays as written.
    const bool number = end > digits && std::from_chars(message.data() + digits, message.data() + end, series).ec ==
                                            std::errc();
    // Not a word's end ("subseries 2") nor an option ("--series 2").
    const char before = found == 0 ? ' ' : message[found - 1];
    const bool word = !std::isalnum(static_cast<unsigned char>(before)) && before != '-';
    named.append(message, at, found - at);
    // "series 3 is flat" becomes "series 3 (Fz) is flat"; "series 3 (Fz)" already followed by " ("
    // is left as it is.
    named += number && word && message.compare(end, 2, " (") != 0 ? SeriesText(series, channels)
                                                                   : message.substr(found, end - found);
    at = end;
  }
  return named + message.substr(at);
}

// Exceptions of any other type leave `throw;` uncaught and propagate unchanged.
void RethrowWithChannelNames(const std::vector<std::string>& channels) {
  try {
    throw;
  } catch (const SweepFailure& failure) {
    const std::string explanation = WithChannelNames(failure.explanation(), channels);
    // When no name was added, the original object is rethrown; otherwise a new exception of the
    // same class carries the rewritten text, for SweepFailure with its index and below_floor kept.
    if (explanation == failure.explanation()) throw;
    throw SweepFailure(failure.index(), failure.below_floor(), explanation);
  } catch (const ModelRefusal& refusal) {
    const std::string message = WithChannelNames(refusal.what(), channels);
    if (message == refusal.what()) throw;
    throw ModelRefusal(message);
  } catch (const std::invalid_argument& refusal) {
    const std::string message = WithChannelNames(refusal.what(), channels);
    if (message == refusal.what()) throw;
    throw std::invalid_argument(message);
  }
}

}  // namespace arflow
