#include "analysis/pipeline/analysis_pipeline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/exact/analysis_run.h"
#include "analysis/exact/model_refusal.h"
#include "analysis/exact/result_names.h"
#include "analysis/model/fit.h"
#include "analysis/results/model_record.h"
#include "tests/scratch_folder.h"
#include "tests/var_simulation.h"
#include "toolkit/file_error.h"

namespace arflow {
namespace {

using testing_files::ReadBytes;
using testing_files::ScratchFolder;

AnalysisRequest RequestFor(const Matrix& samples, const std::string& base) {
  AnalysisRequest request;
  request.input = base;
  request.samples = CopyOf(samples);
  request.n_freqs = 16;
  request.outputs.base = base;
  return request;
}

TEST(RunAnalysis, WritesTheBytesOfTheAnalysisRunThenTheRecordNamingThem) {
  ScratchFolder folder;
  const Matrix samples = testing_var::Simulate(testing_var::FiveSeriesModel(), 600, 4);
  Matrix run = CopyOf(samples);
  iCoh_Do1(folder.Path("run.txt"), run, 3, 32);

  AnalysisRequest request = RequestFor(samples, folder.Path("piped.txt"));
  request.order.order = 3;
  std::vector<std::string> told;
  request.observer.written = [&told](const std::string& path) { told.push_back(path); };
  const AnalysisResult result = RunAnalysis(std::move(request));

  for (std::string_view suffix : {kModelFileSuffix, kICohTableSuffix, kGPDCTableSuffix}) {
    EXPECT_EQ(ReadBytes(ReplaceExtension(folder.Path("piped.txt"), suffix)),
              ReadBytes(ReplaceExtension(folder.Path("run.txt"), suffix)))
        << suffix;
  }
  const std::vector<std::string> expected = {
      ReplaceExtension(folder.Path("piped.txt"), kModelFileSuffix),
      ReplaceExtension(folder.Path("piped.txt"), kICohTableSuffix),
      ReplaceExtension(folder.Path("piped.txt"), kGPDCTableSuffix),
      ReplaceExtension(folder.Path("piped.txt"), kModelRecordSuffix)};
  EXPECT_EQ(told, expected);
  EXPECT_EQ(result.written, expected);
  const ModelRecord record = ReadModelRecord(expected.back());
  EXPECT_EQ(record.order, 3);
  ASSERT_TRUE(record.run.has_value());
  EXPECT_EQ(record.run->files.size(), 3u);
  EXPECT_TRUE(record.stability.has_value());
}

TEST(RunAnalysis, AnOrderToChooseIsTheCriterionsChoiceFromTheTable) {
  const Matrix samples = testing_var::Simulate(testing_var::FiveSeriesModel(), 3000, 8);
  for (const FitMethod method : {FitMethod::kExact, FitMethod::kFast}) {
    AnalysisRequest request = RequestFor(samples, "");
    request.order.criterion = Criterion::kBic;
    request.order.max_order = 6;
    request.method = method;
    const AnalysisResult result = RunAnalysis(std::move(request));
    const OrderTable table = SelectOrder(samples, 6, method);
    ASSERT_TRUE(result.record.order_selection.has_value());
    EXPECT_EQ(result.record.order_selection->table.rows.size(), 6u);
    ASSERT_TRUE(result.model.has_value());
    EXPECT_EQ(result.model->order, table.Chosen(Criterion::kBic));
    EXPECT_EQ(result.model->fit.method, method);
  }
}

// 65 series at order 8: the companion matrix is 520 square, past the full
// list's limit of 512.
TEST(RunAnalysis, TheRecordListsTheEigenvaluesAskedFor) {
  std::mt19937_64 random(3);
  std::normal_distribution<double> normal;
  Matrix samples;
  Create1(700, 65, samples);
  for (int32_t t = 1; t <= 700; ++t)
    for (int32_t i = 1; i <= 65; ++i) samples[t][i] = normal(random);
  for (const auto& [list, listed] : {std::pair{EigenvalueList::kLargest, 64u}, std::pair{EigenvalueList::kAll, 520u}}) {
    AnalysisRequest request = RequestFor(samples, "");
    request.order.order = 8;
    request.method = FitMethod::kFast;
    request.n_freqs = 0;
    request.eigenvalues = list;
    const AnalysisResult result = RunAnalysis(std::move(request));
    ASSERT_TRUE(result.record.stability.has_value());
    EXPECT_EQ(result.record.stability->eigenvalues.size(), listed);
  }
}

TEST(RunAnalysis, AFailedFitIsANoteOnlyWhenTheCallerAsksForNotes) {
  Matrix samples = testing_var::Simulate(testing_var::FiveSeriesModel(), 400, 2);
  for (int32_t t = 1; t <= samples.NR; ++t) samples[t][2] = 7;  // a constant series
  AnalysisRequest noted = RequestFor(samples, "");
  noted.order.order = 2;
  noted.order.table_for_given_order = true;
  noted.notes_for_failures = true;
  const AnalysisResult result = RunAnalysis(std::move(noted));
  EXPECT_FALSE(result.model.has_value());
  ASSERT_EQ(result.notes.size(), 2u);
  EXPECT_EQ(result.notes[0].rfind("No order table: ", 0), 0u) << result.notes[0];
  EXPECT_EQ(result.notes[1].rfind("No model of order 2: ", 0), 0u) << result.notes[1];

  AnalysisRequest thrown = RequestFor(samples, "");
  thrown.order.order = 2;
  EXPECT_THROW(RunAnalysis(std::move(thrown)), ModelRefusal);
}

TEST(RunAnalysis, AFileThatCantBeWrittenPutsNoneOfTheSetInPlace) {
  ScratchFolder folder;
  const Matrix samples = testing_var::Simulate(testing_var::FiveSeriesModel(), 600, 5);
  AnalysisRequest request = RequestFor(samples, folder.Path("set.txt"));
  request.order.order = 2;
  request.outputs.csv = true;
  // A folder where the CSV goes: the files before it are written, then taken back.
  std::filesystem::create_directory(ReplaceExtension(folder.Path("set.txt"), "-spectra.csv"));
  EXPECT_THROW(RunAnalysis(std::move(request)), FileError);
  EXPECT_FALSE(std::filesystem::exists(ReplaceExtension(folder.Path("set.txt"), kModelFileSuffix)));
  EXPECT_FALSE(std::filesystem::exists(ReplaceExtension(folder.Path("set.txt"), kModelRecordSuffix)));
}

}  // namespace
}  // namespace arflow
