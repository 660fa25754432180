/*
 * Turns the order options into an OrderRequest. With a fixed order the request takes fields.Q as
 * prepared. With "auto" it takes the criterion, AIC when ParseCriterion gives none, and an
 * optional largest order. That largest order is checked against what the trials, the samples, the
 * series and the frequencies allow. A refusal throws std::invalid_argument naming the option.
 */
#include "cli/order_choice.h"

#include <optional>
#include <stdexcept>

#include "prepare/integer_field.h"

namespace arflow {

OrderRequest OrderOptions(const CliOptions& options, const RunFields& fields, const Trials& trials) {
  OrderRequest request;
  // Any text but "auto" means the order is fields.Q as the preparation left it.
  if (options.order != "auto") {
    request.order = fields.Q;
    return request;
  }
  request.criterion = ParseCriterion(options.criterion).value_or(Criterion::kAic);
  if (options.max_order.empty()) return request;
  const std::optional<int32_t> given = ParseIntegerField(options.max_order);
  // Refuses text that isn't a whole number, and also 0 and negatives.
  if (!given || *given < 1) {
    throw std::invalid_argument("--max-order must be a whole number of at least 1, not \"" + options.max_order + "\"");
  }
  const int32_t NT = fields.X.NR;
  const int32_t NV = fields.X.NC;
  // The chosen order must leave the fit and the spectra possible too.
  const int32_t allowed = LargestOrderAllowed(trials, NT, NV, FrequenciesOf(fields));
  if (*given > allowed) {
    // The message counts the trials only when there are several: "3 trials of 3000 samples in all"
    // against "1000 samples".
    const std::string samples = trials.lengths.size() > 1 ? std::to_string(trials.lengths.size()) + " trials of " +
                                                                std::to_string(NT) + " samples in all"
                                                          : std::to_string(NT) + " samples";
    throw std::invalid_argument("--max-order " + options.max_order + " is too large: " + samples + " of " +
                                std::to_string(NV) + " series allow at most " +
                                std::to_string(allowed));
  }
  request.max_order = *given;
  return request;
}

}  // namespace arflow
