/*
 * Tests WarningsOf, which turns a ModelRecord into coded warnings, and IsEventChannel. Each case
 * starts from Trusted, a record that raises nothing, and changes one value. It checks the codes
 * raised and a piece of the first message, with each limit tried at its edge and just past it. The
 * second argument to WarningsOf says whether the order was chosen; with false, the order table
 * raises nothing.
 */
#include "analysis/pipeline/model_warnings.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace arflow {
namespace {

// A record of 3 series, 3000 samples, order 2 that raises nothing.
ModelRecord Trusted() {
  ModelRecord record;
  record.series = 3;
  record.samples = 3000;
  record.order = 2;
  record.stability = Stability{{}, 0.9, true};
  // 20 lags, matching the "at 20 lags" that the whiteness messages quote, and p-values of 0.3, far
  // from the 0.01 limit.
  record.whiteness = Whiteness{20, 0, 0, 162, 0.3, 0.3};
  record.source.channels = {"Fz", "Cz", "Pz"};
  OrderSelectionRecord selection;
  selection.table.max_order = 4;
  // For orders 1 to 4 the second field, (p-2)^2, is 1, 0, 1, 4. It is least at order 2, the
  // record's order.
  for (int32_t p = 1; p <= 4; ++p) selection.table.rows.push_back({p, 1.0 * (p - 2) * (p - 2), 0, 0, 0});
  record.order_selection = selection;
  return record;
}

std::vector<std::string> Codes(const std::vector<ModelWarning>& warnings) {
  std::vector<std::string> codes;
  for (const ModelWarning& warning : warnings) codes.push_back(warning.code);
  return codes;
}

// Each limit on both sides, from the numbers the record holds.
TEST(ModelWarnings, EachLimitRaisesItsWarningOnItsSideOnly) {
  struct Case {
    const char* name;
    std::function<void(ModelRecord&)> change;
    std::vector<std::string> codes;
    const char* says;  // a part of the message
  };
  // The pairs at 0.01 and 0.01-below, 60 and 59 samples, and 1e-6 and beyond each pin a limit.
  // With 3 series at order 2, 60 / 6 = 10 samples per coefficient raises nothing, while 59 / 6 =
  // 9.83 does.
  const std::vector<Case> cases = {
      {"trusted", [](ModelRecord&) {}, {}, ""},
      {"order at the largest compared", [](ModelRecord& r) { r.order = 4; },
       {"order_at_largest"}, "the order AIC chooses, 4, is the largest compared: try a larger --max-order"},
      {"search stopped",
       [](ModelRecord& r) {
         // The table is cut to order 1 with the reason the search stopped. predicted_exactly = 2
         // adds the clause naming series 2 by its channel, Cz.
         r.order_selection->table.rows.resize(1);
         r.order_selection->table.stopped = "order 2 can't be estimated: its residual covariance is not positive definite";
         r.order_selection->table.predicted_exactly = 2;
         r.order = 1;
       },
       {"order_search_stopped"},
       "the order search stopped after order 1 (AIC chooses order 1): order 2 can't be estimated: its residual "
       "covariance is not positive definite; series 2 (Cz) is predicted exactly by its past"},
      {"modulus exactly 1", [](ModelRecord& r) { r.stability = Stability{{}, 1.0, false}; }, {"unstable"},
       "largest modulus of its eigenvalues is 1,"},
      {"modulus 1.00000015", [](ModelRecord& r) { r.stability = Stability{{}, 1.00000015, false}; }, {"unstable"},
       "is 1.00000015,"},
      {"p at 0.01", [](ModelRecord& r) { r.whiteness->p_value_adjusted = 0.01; }, {}, ""},
      {"p below 0.01", [](ModelRecord& r) { r.whiteness->p_value_adjusted = 5e-77; }, {"residuals_not_white"},
       "(adjusted portmanteau p = 5e-77 at 20 lags, below 0.01)"},
      {"p underflowed", [](ModelRecord& r) { r.whiteness->p_value_adjusted = 0; }, {"residuals_not_white"},
       "(adjusted portmanteau p < 1e-300 at 20 lags"},
      {"10 samples per coefficient", [](ModelRecord& r) { r.samples = 60; }, {}, ""},
      {"9.83 samples per coefficient", [](ModelRecord& r) { r.samples = 59; }, {"few_observations"},
       "only 9.83 samples per coefficient (59 samples / (3 series x order 2)), fewer than 10"},
      {"a status channel", [](ModelRecord& r) { r.source.channels[1] = "Status"; }, {"event_channel"},
       "series 2 (Status) holds triggers"},
      {"fast fit at 1e-6", [](ModelRecord& r) { r.fit_error_estimate = 1e-6; }, {}, ""},
      {"fast fit beyond 1e-6", [](ModelRecord& r) { r.fit_error_estimate = 3.1e-4; }, {"fast_fit_digits"},
       "may be off by about 3.1e-04 of their size"},
      {"fast fit unbounded",
       [](ModelRecord& r) { r.fit_error_estimate = std::numeric_limits<double>::infinity(); }, {"fast_fit_digits"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelRecord record = Trusted();
    c.change(record);
    // true: the order was chosen, so the order warnings can be raised.
    const std::vector<ModelWarning> warnings = WarningsOf(record, true);
    EXPECT_EQ(Codes(warnings), c.codes);
    if (!warnings.empty()) {
      // Only the first warning's message is searched. Each case raises at most one warning, and
      // the empty piece of the silent cases is never looked for.
      EXPECT_NE(warnings[0].message.find(c.says), std::string::npos) << warnings[0].message;
    }
  }
}

// A given order says nothing of the table shown beside it.
TEST(ModelWarnings, AGivenOrderRaisesNoOrderWarning) {
  ModelRecord record = Trusted();
  record.order = 4;
  // The order 4, the largest compared, and then a stopped search both raise nothing when the order
  // is given.
  EXPECT_EQ(Codes(WarningsOf(record, false)), std::vector<std::string>{});
  record.order_selection->table.stopped = "order 5 can't be estimated";
  EXPECT_EQ(Codes(WarningsOf(record, false)), std::vector<std::string>{});
}

TEST(ModelWarnings, EventChannelsByTheirNames) {
  // Matching is by the whole name. "status2", "STATUSX" and lower-case "sti 014" are not event
  // channels, while "STATUS" and "Status" both are.
  for (const char* name : {"Status", "STATUS", "TRIGGER", "Trigger", "EDF Annotations", "STI 014", "STI101"})
    EXPECT_TRUE(IsEventChannel(name)) << name;
  for (const char* name : {"Fz", "Stim", "status2", "STATUSX", "MEG 0113", "Cz-STI", "sti 014"})
    EXPECT_FALSE(IsEventChannel(name)) << name;
}

}  // namespace
}  // namespace arflow
