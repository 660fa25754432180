/*
 * These tests cover the JSON model record. SampleRecord fits an order-3 model to 600 simulated
 * samples of five series and records it with RecordOfModel. It then attaches an order-selection
 * table of five rows, with HQ as the chosen criterion. The tests write the record and read it
 * back, and they check that the keys in ModelRecordText come in a fixed order. They also check
 * that missing parts and NaN are written as null, and that an incomplete or missing file throws
 * std::runtime_error.
 */
#include "analysis/model/fit.h"
#include "analysis/results/model_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "tests/scratch_folder.h"
#include "tests/var_simulation.h"

namespace arflow {
namespace {

using testing_files::ScratchFolder;

ModelRecord SampleRecord() {
  const VarModel model = Fit(testing_var::Simulate(testing_var::FiveSeriesModel(), 600, 3), 3);
  ModelRecord record = RecordOfModel("dir/subj 1.txt", model);
  OrderSelectionRecord selection;
  selection.table = SelectOrder(*model.fit.centred_samples, 5);
  selection.criterion = Criterion::kHq;
  record.order_selection = selection;
  return record;
}

TEST(ModelRecord, ReadsBackWhatItWrites) {
  ScratchFolder folder;
  const ModelRecord record = SampleRecord();
  ASSERT_TRUE(record.whiteness.has_value());
  WriteModelRecord(folder.Path("s-model.json"), record);
  const ModelRecord back = ReadModelRecord(folder.Path("s-model.json"));
  EXPECT_EQ(back.input, "dir/subj 1.txt");
  EXPECT_EQ(back.series, 5);
  EXPECT_EQ(back.samples, 600);
  EXPECT_EQ(back.order, 3);
  EXPECT_EQ(back.arflow_version, ArflowVersion());
  ASSERT_TRUE(back.order_selection && back.stability && back.whiteness);
  EXPECT_EQ(back.order_selection->criterion, Criterion::kHq);
  ASSERT_EQ(back.order_selection->table.rows.size(), 5u);
  // The numbers are written in the shortest form that reads back the same.
  EXPECT_EQ(back.order_selection->table.rows[2].fpe, record.order_selection->table.rows[2].fpe);
  EXPECT_EQ(back.stability->eigenvalues, record.stability->eigenvalues);
  EXPECT_EQ(back.whiteness->p_value_adjusted, record.whiteness->p_value_adjusted);
  EXPECT_EQ(back.explained_variance, record.explained_variance);
}

TEST(ModelRecord, KeysComeInTheDocumentedOrder) {
  const std::string text = ModelRecordText(SampleRecord());
  std::size_t at = 0;
  for (const char* key : {"\"input\"", "\"series\"", "\"samples\"", "\"order\"", "\"arflow_version\"",
                          "\"order_selection\"", "\"stability\"", "\"whiteness\"", "\"explained_variance\""}) {
    // Each search starts where the previous key was found, so a key placed before its predecessor
    // is not found and the test fails.
    const std::size_t found = text.find(key, at);
    ASSERT_NE(found, std::string::npos) << key;
    at = found;
  }
}

TEST(ModelRecord, AbsentPartsAreNull) {
  // A default record has no order selection and no whiteness test.
  ModelRecord record;
  record.input = "x.txt";
  const std::string text = ModelRecordText(record);
  EXPECT_NE(text.find("\"order_selection\": null"), std::string::npos) << text;
  EXPECT_NE(text.find("\"whiteness\": null"), std::string::npos) << text;
}

// JSON has no NaN: it is written as null and read back as NaN.
TEST(ModelRecord, ANumberThatIsNotOneReadsBack) {
  ScratchFolder folder;
  ModelRecord record = SampleRecord();
  record.whiteness->p_value = std::numeric_limits<double>::quiet_NaN();
  WriteModelRecord(folder.Path("s-model.json"), record);
  const ModelRecord back = ReadModelRecord(folder.Path("s-model.json"));
  EXPECT_TRUE(std::isnan(back.whiteness->p_value));
  EXPECT_EQ(back.whiteness->q, record.whiteness->q);
}

TEST(ModelRecord, RefusesAFileThatIsNotARecord) {
  ScratchFolder folder;
  // Valid JSON with only two of the record's keys. Only the start of the message is checked.
  const std::string path = folder.Write("bad-model.json", "{\"input\": \"x\", \"series\": 2}");
  try {
    ReadModelRecord(path);
    FAIL() << "read";
  } catch (const std::runtime_error& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("\"" + path + "\" is not a model record that arflow wrote"))
        << error.what();
  }
  // A missing file throws the same exception type.
  EXPECT_THROW(ReadModelRecord(folder.Path("missing-model.json")), std::runtime_error);
}

}  // namespace
}  // namespace arflow
