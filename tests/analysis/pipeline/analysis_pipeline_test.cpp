/*
 * Checks RunAnalysis end to end. Each test builds an AnalysisRequest with RequestFor, runs it, and
 * compares the result and the files on disk with another source: a direct iCoh_Do1 run, a separate
 * SelectOrder table, the model record, or a second run with other settings. Files are read back
 * through the program's own readers, so a change in bytes, record entries or the order of writes
 * fails a test. The thread test sets the limit back to the available cores, because the limit
 * outlasts the test.
 */
#include "analysis/pipeline/analysis_pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/exact/analysis_run.h"
#include "analysis/exact/model_refusal.h"
#include "analysis/exact/result_names.h"
#include "analysis/model/fit.h"
#include "analysis/results/connectivity_table_reader.h"
#include "analysis/results/measure_tables.h"
#include "analysis/results/model_record.h"
#include "analysis/results/spectra_csv.h"
#include "tests/scratch_folder.h"
#include "tests/var_simulation.h"
#include "toolkit/file_error.h"
#include "toolkit/parallel_for.h"

namespace arflow {
namespace {

using testing_files::ReadBytes;
using testing_files::ScratchFolder;

// The request gets its own copy of the samples, so the caller's matrix survives the move into
// RunAnalysis. The base names both the input and the output set; tests that pass an empty base
// read only the returned result. 16 frequencies is the line count the table checks below expect.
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
  // iCoh_Do1 is given a copy, run, so samples stays as it is for the pipeline's request at the
  // same order, 3.
  iCoh_Do1(folder.Path("run.txt"), run, 3, 32);

  AnalysisRequest request = RequestFor(samples, folder.Path("piped.txt"));
  request.order.order = 3;
  std::vector<std::string> told;
  // The observer hears each path as it is written. It must hear them in the same order as
  // result.written.
  request.observer.written = [&told](const std::string& path) { told.push_back(path); };
  const AnalysisResult result = RunAnalysis(std::move(request));

  // Each of the three files is compared byte for byte with the direct run's file. A difference in
  // number formatting or layout fails here.
  for (std::string_view suffix : {kModelFileSuffix, kICohTableSuffix, kGPDCTableSuffix}) {
    EXPECT_EQ(ReadBytes(ReplaceExtension(folder.Path("piped.txt"), suffix)),
              ReadBytes(ReplaceExtension(folder.Path("run.txt"), suffix)))
        << suffix;
  }
  // The order of writes: the model, then the two tables, then the record that names them, last.
  const std::vector<std::string> expected = {
      ReplaceExtension(folder.Path("piped.txt"), kModelFileSuffix),
      ReplaceExtension(folder.Path("piped.txt"), kICohTableSuffix),
      ReplaceExtension(folder.Path("piped.txt"), kGPDCTableSuffix),
      ReplaceExtension(folder.Path("piped.txt"), kModelRecordSuffix)};
  EXPECT_EQ(told, expected);
  EXPECT_EQ(result.written, expected);
  // The record read back holds the given order, exactly the run's three files (the record is not
  // among them), and a stability entry.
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
    // SelectOrder is run apart from the pipeline with the same samples, maximum order and method.
    // The pipeline's model must have the order that this fresh table's BIC column chooses.
    const OrderTable table = SelectOrder(samples, 6, method);
    ASSERT_TRUE(result.record.order_selection.has_value());
    // The record keeps the whole table, one row for each order tried, 1 to 6.
    EXPECT_EQ(result.record.order_selection->table.rows.size(), 6u);
    ASSERT_TRUE(result.model.has_value());
    EXPECT_EQ(result.model->order, table.Chosen(Criterion::kBic));
    EXPECT_EQ(result.model->fit.method, method);
  }
}

// 65 series at order 8: the companion matrix is 520 square, past the full
// list's limit of 512.
TEST(RunAnalysis, TheRecordListsTheEigenvaluesAskedFor) {
  // Fixed seed, so the 700 x 65 standard normal samples are the same on every run. Like every
  // matrix here, they are indexed from 1.
  std::mt19937_64 random(3);
  std::normal_distribution<double> normal;
  Matrix samples;
  Create1(700, 65, samples);
  for (int32_t t = 1; t <= 700; ++t)
    for (int32_t i = 1; i <= 65; ++i) samples[t][i] = normal(random);
  // kLargest lists 64 of the 520 eigenvalues. kAll lists all 520, past the limit of 512 named
  // above, because the caller asked for them.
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
  // Series 2 is 7 at every sample, so it is constant and neither the order table nor the model of
  // order 2 can be estimated.
  for (int32_t t = 1; t <= samples.NR; ++t) samples[t][2] = 7;  // a constant series
  AnalysisRequest noted = RequestFor(samples, "");
  noted.order.order = 2;
  // Asks for an order table although the order is given. The failure of that table is the first
  // note.
  noted.order.table_for_given_order = true;
  noted.notes_for_failures = true;
  const AnalysisResult result = RunAnalysis(std::move(noted));
  EXPECT_FALSE(result.model.has_value());
  ASSERT_EQ(result.notes.size(), 2u);
  // rfind(prefix, 0) == 0 holds only when the note starts with the prefix. The reason that follows
  // is not fixed by the test.
  EXPECT_EQ(result.notes[0].rfind("No order table: ", 0), 0u) << result.notes[0];
  EXPECT_EQ(result.notes[1].rfind("No model of order 2: ", 0), 0u) << result.notes[1];

  // The same samples and order, without asking for notes, so the failure comes out as a
  // ModelRefusal.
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
  // The directory sits at the CSV's path, so writing the CSV fails with FileError.
  EXPECT_THROW(RunAnalysis(std::move(request)), FileError);
  // Neither the model file nor the record is left on disk after the failure.
  EXPECT_FALSE(std::filesystem::exists(ReplaceExtension(folder.Path("set.txt"), kModelFileSuffix)));
  EXPECT_FALSE(std::filesystem::exists(ReplaceExtension(folder.Path("set.txt"), kModelRecordSuffix)));
}

}  // namespace
}  // namespace arflow

namespace arflow {
namespace {

// Every measure in the order of ModelMeasureNames. The record below expects pdc first and gc last
// in that order.
std::vector<ModelMeasure> EveryMeasure() {
  std::vector<ModelMeasure> measures;
  for (const ModelMeasureName& name : ModelMeasureNames()) measures.push_back(name.measure);
  return measures;
}

// Splits on '\n' only, so lines ending in "\r\n" keep their '\r'. The CSV checks below count on
// that.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::istringstream in(bytes);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(RunAnalysis, FurtherMeasuresAreTablesOfTheSetColumnsAfterTheCsvsAndEntriesOfTheRecord) {
  ScratchFolder folder;
  const Matrix samples = testing_var::Simulate(testing_var::FiveSeriesModel(), 600, 4);
  AnalysisRequest plain = RequestFor(samples, folder.Path("plain.txt"));
  plain.order.order = 3;
  plain.outputs.csv = true;
  // The plain run, with no further measures, gives the CSV that the run with every measure must
  // extend.
  RunAnalysis(std::move(plain));

  AnalysisRequest request = RequestFor(samples, folder.Path("all.txt"));
  request.order.order = 3;
  request.outputs.csv = true;
  request.measures = EveryMeasure();
  const AnalysisResult result = RunAnalysis(std::move(request));

  const std::string base = folder.Path("all.txt");
  // One spectrum for each name but one. The gc measure is checked through its two-line -GC table
  // further down.
  ASSERT_EQ(result.spectra.size(), ModelMeasureNames().size() - 1);
  for (const MeasureSpectrum& spectrum : result.spectra) {
    SCOPED_TRACE(NameOf(spectrum.measure).name);
    const ConnectivityTable table = ReadConnectivityTable(ReplaceExtension(base, MeasureTableSuffix(spectrum.measure)));
    ASSERT_EQ(table.NV, 5);
    ASSERT_EQ(table.NumLines, 16);
    for (int32_t t = 0; t < 16; ++t)
      for (int32_t i = 0; i < 5; ++i)
        for (int32_t j = 0; j < 5; ++j) {
          // values runs over frequency, then target i, then source j. At t = 2, i = 1, j = 3 the
          // index is (2*5+1)*5+3 = 58. The table is read from 1 with the source before the target,
          // hence (t+1, j+1, i+1). The added 1e-300 lets an exact zero compare.
          const double value = spectrum.values[(static_cast<std::size_t>(t) * 5 + i) * 5 + j];
          EXPECT_NEAR(table.Value(t + 1, j + 1, i + 1), value, 1e-7 * std::fabs(value) + 1e-300);
        }
  }
  const ConnectivityTable gc = ReadConnectivityTable(ReplaceExtension(base, "-GC.txt"));
  ASSERT_EQ(gc.NumLines, 2);
  const ModelRecord record = ReadModelRecord(ReplaceExtension(base, kModelRecordSuffix));
  ASSERT_EQ(record.measures.size(), ModelMeasureNames().size());
  EXPECT_EQ(record.measures.front().name, "pdc");
  EXPECT_EQ(record.measures.back().name, "gc");
  ASSERT_TRUE(record.granger.has_value());
  // Cell (source 1, target 2) is 5 x 5 index 1*5+0 = 5. The tolerance is relative to that same
  // entry.
  EXPECT_NEAR(gc.Value(1, 1, 2), record.granger->strength[1 * 5 + 0], 1e-7 * record.granger->strength[5]);
  EXPECT_NEAR(gc.Value(2, 1, 2), record.granger->f_p_value[1 * 5 + 0], 1e-300 + 1e-7 * record.granger->f_p_value[5]);
  // Every file of the set is in the record, the record last.
  EXPECT_EQ(record.run->files.size(), result.written.size() - 1);

  // The CSV keeps its columns and gains one per spectral measure after them.
  const std::vector<std::string> plain_csv = Lines(ReadBytes(ReplaceExtension(folder.Path("plain.txt"), kSpectraCsvSuffix)));
  const std::vector<std::string> all_csv = Lines(ReadBytes(ReplaceExtension(base, kSpectraCsvSuffix)));
  ASSERT_EQ(plain_csv.size(), all_csv.size());
  // The new header is the plain header without its '\r', then the eight spectral columns in the
  // measures' order, then the '\r' again.
  EXPECT_EQ(all_csv[0], plain_csv[0].substr(0, plain_csv[0].size() - 1) + ",pdc,dtf,gdtf,ffdtf,ddtf,coh,pcoh,sgc\r");
  for (std::size_t n = 1; n < all_csv.size(); ++n) {
    // Each data row starts with the whole plain row (less its '\r') and a comma. The old columns
    // keep their values and only gain new ones after them.
    ASSERT_EQ(all_csv[n].rfind(plain_csv[n].substr(0, plain_csv[n].size() - 1) + ",", 0), 0u) << n;
  }
}

TEST(RunAnalysis, PdcWithAsymptoticSignificanceHasItsThresholdTableAndCsvColumns) {
  ScratchFolder folder;
  AnalysisRequest request =
      RequestFor(testing_var::Simulate(testing_var::FiveSeriesModel(), 600, 4), folder.Path("pdc.txt"));
  request.order.order = 3;
  request.outputs.csv = true;
  request.measures = {ModelMeasure::kPdc};
  // A SignificanceRequest left at its defaults gives the asymptotic statistics read back from
  // result.asymptotic.
  request.significance = SignificanceRequest{};
  const AnalysisResult result = RunAnalysis(std::move(request));
  const MeasureStatistics& pdc = result.asymptotic->pdc;
  const ConnectivityTable table = ReadConnectivityTable(ReplaceExtension(folder.Path("pdc.txt"), kPdcThresholdSuffix));
  ASSERT_EQ(table.NumLines, 16);
  EXPECT_NEAR(table.Value(5, 1, 2), pdc.threshold[(4 * 5 + 1) * 5 + 0], 1e-7 * pdc.threshold[(4 * 5 + 1) * 5 + 0]);
  // The diagonal, where target equals source, is written as 0.
  EXPECT_EQ(table.Value(5, 2, 2), 0.0);
  const std::vector<std::string> csv = Lines(ReadBytes(ReplaceExtension(folder.Path("pdc.txt"), kSpectraCsvSuffix)));
  EXPECT_TRUE(csv[0].ends_with(",gpdc_high,pdc,pdc_threshold,pdc_p\r")) << csv[0];
}

TEST(RunAnalysis, SurrogatesGiveEveryFurtherMeasureItsThresholdTableCsvColumnsAndRecordEntries) {
  ScratchFolder folder;
  const std::string base = folder.Path("surrogate.txt");
  AnalysisRequest request = RequestFor(testing_var::Simulate(testing_var::FiveSeriesModel(), 600, 4), base);
  request.order.order = 3;
  request.outputs.csv = true;
  request.measures = {ModelMeasure::kConditionalGranger, ModelMeasure::kSpectralGranger, ModelMeasure::kPdc};
  SignificanceRequest significance;
  // 20 surrogates at alpha 0.05 with FDR. The three measures are asked in an order other than that
  // of their names.
  significance.method = SignificanceMethod::kSurrogate;
  significance.surrogates = 20;
  significance.alpha = 0.05;
  significance.fdr = true;
  request.significance = significance;
  const AnalysisResult result = RunAnalysis(std::move(request));

  // In the order of the measures' names, whatever the order asked.
  ASSERT_EQ(result.surrogate->measures.size(), 3u);
  EXPECT_EQ(result.surrogate->measures[0].measure, ModelMeasure::kPdc);
  EXPECT_EQ(result.surrogate->measures[1].measure, ModelMeasure::kSpectralGranger);
  EXPECT_EQ(result.surrogate->measures[2].measure, ModelMeasure::kConditionalGranger);
  for (const ModelMeasure measure : {ModelMeasure::kPdc, ModelMeasure::kSpectralGranger}) {
    SCOPED_TRACE(NameOf(measure).name);
    // Each spectral measure's threshold table has the same layout and reading as the measure
    // tables in the test above.
    const std::vector<double>& threshold = result.surrogate->Find(measure)->threshold;
    const ConnectivityTable table = ReadConnectivityTable(ReplaceExtension(base, MeasureThresholdSuffix(measure)));
    ASSERT_EQ(table.NV, 5);
    ASSERT_EQ(table.NumLines, 16);
    for (int32_t t = 0; t < 16; ++t)
      for (int32_t i = 0; i < 5; ++i)
        for (int32_t j = 0; j < 5; ++j) {
          const double value = threshold[(static_cast<std::size_t>(t) * 5 + i) * 5 + j];
          EXPECT_NEAR(table.Value(t + 1, j + 1, i + 1), value, 1e-7 * std::fabs(value) + 1e-300);
        }
    EXPECT_EQ(table.Value(4, 3, 3), 0.0) << "the diagonal";
    EXPECT_GT(table.Value(1, 1, 2), 0.0) << "frequency zero, where the measure's own table has values";
  }
  // The conditional Granger statistics are per pair, not per frequency. Its threshold table has
  // two lines, threshold then p, at the same 5 x 5 index.
  const SurrogateMeasureStatistics& gc = *result.surrogate->Find(ModelMeasure::kConditionalGranger);
  const ConnectivityTable gc_table = ReadConnectivityTable(ReplaceExtension(base, "-GC-threshold.txt"));
  ASSERT_EQ(gc_table.NumLines, 2);
  EXPECT_NEAR(gc_table.Value(1, 1, 2), gc.threshold[1 * 5 + 0], 1e-7 * gc.threshold[1 * 5 + 0]);
  EXPECT_NEAR(gc_table.Value(2, 1, 2), gc.p[1 * 5 + 0], 1e-7);
  // On the diagonal the table holds a threshold of 0 and a p-value of 1.
  EXPECT_EQ(gc_table.Value(1, 2, 2), 0.0);
  EXPECT_EQ(gc_table.Value(2, 2, 2), 1.0);

  const std::vector<std::string> csv = Lines(ReadBytes(ReplaceExtension(base, kSpectraCsvSuffix)));
  // Only pdc and sgc get columns: first their values, then each one's threshold, p and fdr. gc has
  // no column.
  EXPECT_TRUE(csv[0].ends_with(",icoh_fdr,gpdc_fdr,pdc,sgc,pdc_threshold,pdc_p,pdc_fdr,sgc_threshold,sgc_p,sgc_fdr\r"))
      << csv[0];

  const ModelRecord record = ReadModelRecord(ReplaceExtension(base, kModelRecordSuffix));
  ASSERT_TRUE(record.significance.has_value());
  // One FDR entry for each spectral measure with surrogates, in name order, and each counts a
  // nonzero number of tests.
  ASSERT_EQ(record.significance->further_fdr.size(), 2u);
  EXPECT_EQ(record.significance->further_fdr[0].first, "pdc");
  EXPECT_EQ(record.significance->further_fdr[1].first, "sgc");
  EXPECT_GT(record.significance->further_fdr[0].second.tested, 0);
  ASSERT_TRUE(record.granger_surrogates.has_value());
  // The record holds the returned numbers exactly. A diagonal p-value is NaN in the record, while
  // the table writes 1 there.
  EXPECT_EQ(record.granger_surrogates->threshold[1 * 5 + 0], gc.threshold[1 * 5 + 0]);
  EXPECT_EQ(record.granger_surrogates->p_value[1 * 5 + 0], gc.p[1 * 5 + 0]);
  EXPECT_TRUE(std::isnan(record.granger_surrogates->p_value[0]));
  // Every file of the set is in the record, the record last.
  EXPECT_EQ(record.run->files.size(), result.written.size() - 1);
}

TEST(RunAnalysis, FurtherMeasuresAreTheSameBytesForAnyNumberOfThreads) {
  const Matrix samples = testing_var::Simulate(testing_var::FiveSeriesModel(), 600, 8);
  std::vector<std::vector<std::string>> bytes;
  // The same samples at 1 and then 4 threads, each into its own folder. Every measure table and
  // the CSV must be the same bytes.
  for (const int32_t threads : {1, 4}) {
    ScratchFolder folder;
    SetThreadLimit(threads);
    AnalysisRequest request = RequestFor(samples, folder.Path("run.txt"));
    request.order.order = 3;
    request.outputs.csv = true;
    request.measures = EveryMeasure();
    RunAnalysis(std::move(request));
    std::vector<std::string> files;
    for (const ModelMeasureName& name : ModelMeasureNames())
      files.push_back(ReadBytes(ReplaceExtension(folder.Path("run.txt"), MeasureTableSuffix(name.measure))));
    files.push_back(ReadBytes(ReplaceExtension(folder.Path("run.txt"), kSpectraCsvSuffix)));
    bytes.push_back(std::move(files));
  }
  // Puts the process's thread limit back to the cores available, so later tests don't run at 4.
  SetThreadLimit(AvailableCores());
  EXPECT_EQ(bytes[0], bytes[1]);
}

}  // namespace
}  // namespace arflow
