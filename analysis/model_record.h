#pragma once

// NAME-model.json: the record of one run beyond its three result files, one
// JSON object that R (jsonlite) and pandas read. Every key is documented in
// the README under "The model record".

#include <optional>
#include <string>
#include <vector>

#include "analysis/model_checks.h"
#include "analysis/order_selection.h"

namespace arflow {

inline constexpr std::string_view kModelRecordSuffix = "-model.json";

struct OrderSelectionRecord {
  OrderTable table;
  Criterion criterion = Criterion::kAic;  // the one that chose the order
};

struct ModelRecord {
  std::string input;  // the sample file as given
  int32_t series = 0;
  int32_t samples = 0;
  int32_t order = 0;
  std::string arflow_version;
  std::optional<OrderSelectionRecord> order_selection;  // with --order auto
  std::optional<Stability> stability;
  std::optional<Whiteness> whiteness;  // absent when too few residuals
  std::vector<double> explained_variance;
};

// The record's checks of a fitted model: its stability, whiteness at the
// default lags (when there are residuals enough) and explained variance.
ModelRecord RecordOfModel(const std::string& input, const FittedModel& model);

// The JSON text, one key a line at the top level.
std::string ModelRecordText(const ModelRecord& record);

// Writes the record through the result file writer; throws FileError.
void WriteModelRecord(const std::string& path, const ModelRecord& record);

// Reads a record back; throws std::runtime_error naming the file and what is
// wrong when it is not a record that arflow wrote.
ModelRecord ReadModelRecord(const std::string& path);

// The arflow version that records carry.
std::string ArflowVersion();

}  // namespace arflow
