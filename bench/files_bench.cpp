// Throughput of the sample reader and the connectivity table writer, in bytes
// of file per second. The files live in a scratch folder and are read back
// from the page cache, so the figures are those of the parsing and
// formatting, not of the disk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "analysis/exact/connectivity_table_writer.h"
#include "bench/bench_scratch_folder.h"
#include "toolkit/result_batch.h"
#include "toolkit/result_file.h"
#include "toolkit/uMatToolsDynDouble33.h"

namespace arflow {
namespace {

constexpr int32_t kSampleRows = 1000000;
constexpr int32_t kSeries = 20;

enum SampleForm { kSixDecimals, kValueTexts };

// 1,000,000 lines of 20 values: "-12.345678" and so on, tab-separated, or
// the value texts of a model file; lines end with CR LF.
const std::string& SampleFile(SampleForm form) {
  static std::string paths[2];
  std::string& path = paths[form];
  if (!path.empty()) return path;
  path = BenchScratchFolder::Get().Path(form == kSixDecimals ? "decimals.txt" : "value-texts.txt");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::mt19937_64 random(7);
  std::normal_distribution<real> normal(0, 30);
  char text[64];
  for (int32_t i = 0; i < kSampleRows; ++i) {
    for (int32_t j = 0; j < kSeries; ++j) {
      const real x = normal(random);
      if (form == kSixDecimals) {
        std::fprintf(file, j == 0 ? "%.6f" : "\t%.6f", x);
      } else {
        std::fputc(' ', file);
        std::fwrite(text, 1, FormatValueText(x, text), file);
      }
    }
    std::fputs("\r\n", file);
  }
  std::fclose(file);
  return path;
}

void BM_ReadTxt1(benchmark::State& state) {
  const std::string& path = SampleFile(static_cast<SampleForm>(state.range(0)));
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  for (auto _ : state) {
    Matrix x;
    if (!ReadTxt1(kSampleRows, kSeries, path, x)) state.SkipWithError("the sample file was refused");
    benchmark::DoNotOptimize(x[kSampleRows][kSeries]);
    Destroy1(x);
  }
  state.SetBytesProcessed(bytes * state.iterations());
  state.SetLabel(state.range(0) == kSixDecimals ? "20 x %.6f per line" : "20 value texts per line");
}
BENCHMARK(BM_ReadTxt1)->Arg(kSixDecimals)->Arg(kValueTexts)->Unit(benchmark::kMillisecond)->UseRealTime();

// A table of 4096 lines of 400 values: 4096 matrices of 20 x 20 out of 8192.
void BM_WriteTxt1x(benchmark::State& state) {
  constexpr int32_t kLines = 4096;
  auto x = std::make_unique<TMatMat>();
  std::mt19937_64 random(11);
  std::uniform_real_distribution<real> uniform(0, 1);
  for (int32_t t = 1; t <= kLines; ++t) {
    Create1(kSeries, kSeries, (*x)[t]);
    for (int32_t i = 1; i <= kSeries; ++i)
      for (int32_t j = 1; j <= kSeries; ++j) (*x)[t][i][j] = uniform(random);
  }
  const std::string path = BenchScratchFolder::Get().Path("table-iCoh.txt");
  for (auto _ : state) WriteTxt1x(path, 2 * kLines, *x);
  state.SetBytesProcessed(static_cast<int64_t>(std::filesystem::file_size(path)) * state.iterations());
  Destroy3(kLines, *x);
}
BENCHMARK(BM_WriteTxt1x)->Unit(benchmark::kMillisecond)->UseRealTime();

// One table of the case of 64 series and 512 frequencies (4.2 million
// values in 512 lines), formatted and written; beside it the same bytes
// written alone through the same ResultFile, the speed the formatting is to
// approach.
constexpr int32_t kTableSeries = 64;
constexpr int32_t kTableLines = 512;

// Uniform values in (0, 1), as the measures are; Destroy3 by the caller.
std::unique_ptr<TMatMat> Table64Series() {
  auto x = std::make_unique<TMatMat>();
  std::mt19937_64 random(17);
  std::uniform_real_distribution<real> uniform(0, 1);
  for (int32_t t = 1; t <= kTableLines; ++t) {
    Create1(kTableSeries, kTableSeries, (*x)[t]);
    for (int32_t i = 1; i <= kTableSeries; ++i)
      for (int32_t j = 1; j <= kTableSeries; ++j) (*x)[t][i][j] = uniform(random);
  }
  return x;
}

void BM_WriteTable64Series(benchmark::State& state) {
  const std::unique_ptr<TMatMat> x = Table64Series();
  const std::string path = BenchScratchFolder::Get().Path("table64-iCoh.txt");
  for (auto _ : state) WriteTxt1x(path, 2 * kTableLines, *x);
  state.SetBytesProcessed(static_cast<int64_t>(std::filesystem::file_size(path)) * state.iterations());
  Destroy3(kTableLines, *x);
}
BENCHMARK(BM_WriteTable64Series)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteSameBytes64Series(benchmark::State& state) {
  const std::string table = BenchScratchFolder::Get().Path("table64-source-iCoh.txt");
  {
    const std::unique_ptr<TMatMat> x = Table64Series();
    WriteTxt1x(table, 2 * kTableLines, *x);
    Destroy3(kTableLines, *x);
  }
  std::ifstream in(table, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string path = BenchScratchFolder::Get().Path("table64-copy-iCoh.txt");
  for (auto _ : state) {
    ResultFile file(path);
    file.Write(bytes);
    file.Close();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes.size()) * state.iterations());
}
BENCHMARK(BM_WriteSameBytes64Series)->Unit(benchmark::kMillisecond)->UseRealTime();

// The three result files of the case of 19 series, order 10 and 256
// frequencies, written as a run writes them, over those of the iteration
// before: the model file, then both tables. Beside the whole run of that
// case (analysis_bench), this is the part that writing the results costs,
// syncing and renaming them included.
void BM_WriteRunResults(benchmark::State& state) {
  constexpr int32_t kNV = 19;
  constexpr int32_t kP = 10;
  constexpr int32_t kNFreqs = 512;
  auto model = std::make_unique<TMatMat>();
  auto table = std::make_unique<TMatMat>();
  std::mt19937_64 random(13);
  std::uniform_real_distribution<real> uniform(0, 1);
  const auto fill = [&](TMatMat& m, int32_t count) {
    for (int32_t k = 1; k <= count; ++k) {
      Create1(kNV, kNV, m[k]);
      for (int32_t i = 1; i <= kNV; ++i)
        for (int32_t j = 1; j <= kNV; ++j) m[k][i][j] = uniform(random);
    }
  };
  fill(*model, kP + 1);
  fill(*table, kNFreqs / 2);
  const BenchScratchFolder& folder = BenchScratchFolder::Get();
  for (auto _ : state) {
    WriteAllOrNothing([&] {
      WriteTxt1(folder.Path("noise-Noisevar-ARcoeff.txt"), kP + 1, *model);
      WriteTxt1x(folder.Path("noise-iCoh.txt"), kNFreqs, *table);
      WriteTxt1x(folder.Path("noise-gPDC.txt"), kNFreqs, *table);
    });
  }
  Destroy3(kP + 1, *model);
  Destroy3(kNFreqs / 2, *table);
}
BENCHMARK(BM_WriteRunResults)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace arflow
