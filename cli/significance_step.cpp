#include "cli/significance_step.h"

#include <charconv>
#include <limits>
#include <stdexcept>

#include "analysis/false_discovery.h"
#include "app/integer_field.h"

namespace arflow {

namespace {

double Alpha(const CliOptions& options) {
  if (options.alpha.empty()) return 0.01;
  double alpha = 0;
  const char* end = options.alpha.data() + options.alpha.size();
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
  const auto [stop, error] = std::from_chars(options.seed.data(), end, seed);
  if (error != std::errc() || stop != end) {
    throw std::invalid_argument("--seed must be a whole number from 0 to 2^64 - 1, not \"" + options.seed + "\"");
  }
  return seed;
}

}  // namespace

ThresholdTables SignificanceStep::Thresholds() const {
  if (asymptotic) return ThresholdsOf(*asymptotic);
  return {surrogate->series, surrogate->frequencies, surrogate->icoh_threshold, surrogate->gpdc_threshold};
}

SignificanceColumns SignificanceStep::CsvColumns(bool fdr) const {
  SignificanceColumns csv;
  const double alpha = record.alpha;
  if (asymptotic) {
    const MeasureStatistics &i = asymptotic->icoh, &g = asymptotic->gpdc;
    csv.series = asymptotic->series;
    csv.columns = {i.threshold, i.p_value, i.low, i.high, g.threshold, g.p_value, g.low, g.high};
  } else {
    const SurrogateSignificance& s = *surrogate;
    const std::vector<double> none(s.icoh_p.size(), std::numeric_limits<double>::quiet_NaN());
    csv.series = s.series;
    csv.columns = {s.icoh_threshold, s.icoh_p, none, none, s.gpdc_threshold, s.gpdc_p, none, none};
  }
  if (fdr) {
    csv.icoh_kept = BenjaminiHochberg(csv.columns[1], alpha).kept;
    csv.gpdc_kept = BenjaminiHochberg(csv.columns[5], alpha).kept;
  }
  return csv;
}

std::optional<SignificanceStep> ComputeSignificance(const CliOptions& options, const FittedModel& model,
                                                    int32_t NFreqs, const RunProgress& progress) {
  if (options.significance.empty()) return std::nullopt;
  SignificanceStep step;
  if (options.significance == "surrogate") {
    SurrogateSettings settings;
    settings.order = model.order;
    settings.fft_length = NFreqs;
    settings.alpha = Alpha(options);
    settings.surrogates = Surrogates(options);
    settings.seed = Seed(options);
    settings.fast = options.fast;
    step.surrogate = SurrogateThresholds(*model.centred_samples, settings, progress);
    step.record = RecordOfSignificance(*step.surrogate, options.fdr);
  } else {
    step.asymptotic = AsymptoticSignificance(model, NFreqs, Alpha(options));
    step.record = RecordOfSignificance(*step.asymptotic, options.fdr);
  }
  return step;
}

}  // namespace arflow
