/*
 * Builds the SignificanceRequest from the option texts. An empty --significance asks for none.
 * Otherwise the request takes alpha (0.01 by default) and fdr. For "surrogate" it also takes the
 * number of surrogates (100 by default, at least 20) and the seed (1 by default). Each parser
 * throws invalid_argument quoting the refused text.
 */
#include "cli/significance_step.h"

#include <charconv>
#include <limits>
#include <stdexcept>

#include "prepare/integer_field.h"

namespace arflow {

namespace {

double Alpha(const CliOptions& options) {
  if (options.alpha.empty()) return 0.01;
  double alpha = 0;
  const char* end = options.alpha.data() + options.alpha.size();
  // The whole text must be read, so "0.05x" is refused. A "nan" fails the range test, because
  // every comparison with NaN is false.
  const auto [stop, error] = std::from_chars(options.alpha.data(), end, alpha);
  if (error != std::errc() || stop != end || !(alpha > 0 && alpha <= 0.5)) {
    throw std::invalid_argument("--alpha must be a number in (0, 0.5], not \"" + options.alpha + "\"");
  }
  return alpha;
}

int32_t Surrogates(const CliOptions& options) {
  if (options.surrogates.empty()) return 100;
  const std::optional<int32_t> count = ParseIntegerField(options.surrogates);
  if (!count || *count < 20) {
    throw std::invalid_argument("--surrogates must be a whole number of at least 20, not \"" + options.surrogates +
                                "\"");
  }
  return *count;
}

uint64_t Seed(const CliOptions& options) {
  if (options.seed.empty()) return 1;
  uint64_t seed = 0;
  const char* end = options.seed.data() + options.seed.size();
  // The unsigned parse refuses "-1", and any value above 2^64 - 1 is out of range.
  const auto [stop, error] = std::from_chars(options.seed.data(), end, seed);
  if (error != std::errc() || stop != end) {
    throw std::invalid_argument("--seed must be a whole number from 0 to 2^64 - 1, not \"" + options.seed + "\"");
  }
  return seed;
}

}  // namespace

std::optional<SignificanceRequest> SignificanceOptions(const CliOptions& options) {
  if (options.significance.empty()) return std::nullopt;
  SignificanceRequest request;
  request.alpha = Alpha(options);
  request.fdr = options.fdr;
  // Only the surrogate method reads the surrogate count and the seed.
  if (options.significance == "surrogate") {
    request.method = SignificanceMethod::kSurrogate;
    request.surrogates = Surrogates(options);
    request.seed = Seed(options);
  }
  return request;
}

}  // namespace arflow
