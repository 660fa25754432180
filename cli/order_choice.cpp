#include "cli/order_choice.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "analysis/minimum_samples.h"
#include "app/integer_field.h"

namespace arflow {

int32_t LargestOrderAllowed(const RunFields& fields) {
  const int32_t NT = fields.X.NR;
  const int32_t NV = fields.X.NC;
  int32_t largest = std::min(LargestMaxOrder(NT, NV), fields.NFreq - 1);
  while (largest > 0 && MinimumSamples(NV, largest) > NT) --largest;
  return largest;
}

OrderSelectionRecord ChooseOrder(const CliOptions& options, const RunFields& fields, const RunProgress& progress) {
  const int32_t NT = fields.X.NR;
  const int32_t NV = fields.X.NC;
  const int32_t allowed = LargestOrderAllowed(fields);
  const std::string what_the_file_allows = std::to_string(NT) + " samples of " + std::to_string(NV) +
                                           " series allow at most " + std::to_string(allowed);
  int32_t max_order = std::min(DefaultMaxOrder(NT), allowed);
  if (!options.max_order.empty()) {
    const std::optional<int32_t> given = ParseIntegerField(options.max_order);
    if (!given || *given < 1) {
      throw std::invalid_argument("--max-order must be a whole number of at least 1, not \"" + options.max_order + "\"");
    }
    if (*given > allowed) {
      throw std::invalid_argument("--max-order " + options.max_order + " is too large: " + what_the_file_allows);
    }
    max_order = *given;
  }
  OrderSelectionRecord selection;
  selection.criterion = ParseCriterion(options.criterion).value_or(Criterion::kAic);
  selection.table = options.fast ? SelectOrderFast(fields.X, max_order, progress)
                                 : SelectOrder(fields.X, max_order, progress);
  if (selection.table.rows.empty()) throw std::invalid_argument(selection.table.stopped);
  return selection;
}

}  // namespace arflow
