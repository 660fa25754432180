#include "app/viewer/model_computation.h"

#include <algorithm>
#include <exception>

#include "analysis/model/var_model.h"

namespace arflow {

int32_t TableMaxOrder(int32_t NT, int32_t NV, int32_t orderUsed) {
  return std::min(std::max(DefaultMaxOrder(NT), orderUsed), LargestMaxOrder(NT, NV));
}

ComputedModel ComputeModel(const std::string& input, Matrix samples, int32_t order, int32_t lines,
                           const RunProgress& progress) {
  ComputedModel computed;
  ModelRecord& record = computed.record;
  record.input = input;
  record.series = samples.NC;
  record.samples = samples.NR;
  record.order = order;
  record.arflow_version = ArflowVersion();

  // The table sweeps Pmax lag blocks and the fit P of them, on like
  // covariances: their shares of the bar follow.
  const int32_t maxOrder = TableMaxOrder(samples.NR, samples.NC, order);
  const double tableShare = static_cast<double>(maxOrder) / (maxOrder + order);
  const auto part = [&progress](double from, double share) -> RunProgress {
    if (!progress) return {};
    return [&progress, from, share](double fraction) { progress(from + share * fraction); };
  };

  if (maxOrder < 1) {
    computed.notes.push_back("No order table: " + std::to_string(samples.NR) + " samples of " +
                             std::to_string(samples.NC) + " series allow no order.");
  } else {
    try {
      record.order_selection = OrderSelectionRecord{SelectOrder(samples, maxOrder, part(0, tableShare)), Criterion::kAic};
    } catch (const std::exception& e) {
      computed.notes.push_back(std::string("No order table: ") + e.what());
    }
  }
  try {
    const VarModel model = FitModel(std::move(samples), order, part(tableShare, 1 - tableShare));
    std::optional<OrderSelectionRecord> selection = std::move(record.order_selection);
    record = RecordOfModel(input, model);
    record.order_selection = std::move(selection);
    if (lines > 0) {
      try {
        computed.significance = AsymptoticSignificance(model, 2 * lines, kViewerAlpha);
      } catch (const std::exception& e) {
        computed.notes.push_back(std::string("No thresholds: ") + e.what());
      }
    }
  } catch (const std::exception& e) {
    computed.notes.push_back("No model of order " + std::to_string(order) + ": " + e.what());
  }
  if (progress) progress(1);
  return computed;
}

}  // namespace arflow
