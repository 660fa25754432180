// Sample files of 256 MB, 1 GB and 2 GB, read as the run preparation reads
// them: the value counter over the whole file, then the reader of every row.
// Each is one streaming pass; the memory figures show that what either keeps
// beyond the samples themselves does not grow with the file.
//
// Counters: MB_per_s of file; rss_growth_MB, the peak resident size during
// the pass above the size before it; matrix_MB, the reader's samples; and
// beyond_matrix_MB, the growth less the samples. The second argument is the
// thread limit: a file is read in pieces on that many cores. Run one case per
// process, since a case reuses the memory that an earlier one freed:
//   for c in BM_CountValues/256/1 BM_CountValues/256/2 BM_ReadAllRows/256/2 ...; do
//     build/release/bench/large_input_bench --benchmark_filter=$c; done
//
// The files are written once, into the temporary folder (TMPDIR), and
// removed at the end: about 3.3 GB of free space is needed.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "analysis/utils1.h"
#include "bench/bench_scratch_folder.h"
#include "toolkit/parallel_for.h"
#include "toolkit/uMatToolsDynDouble33.h"

namespace arflow {
namespace {

constexpr int32_t kSeries = 8;

// A file of at least `megabytes` MB: lines of kSeries values such as
// "-0.4271935", tab-separated, ended by CR LF. Written once per size.
const std::string& SampleFile(int64_t megabytes) {
  static std::map<int64_t, std::string> paths;
  std::string& path = paths[megabytes];
  if (!path.empty()) return path;
  path = BenchScratchFolder::Get().Path(std::to_string(megabytes) + "MB.txt");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  uint64_t state = 88172645463325252u;
  const int64_t bytes = megabytes << 20;
  for (int64_t written = 0; written < bytes;) {
    char line[160];
    int length = 0;
    for (int32_t j = 0; j < kSeries; ++j) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      const auto digits = static_cast<long>(state % 20000000) - 10000000;
      length += std::snprintf(line + length, sizeof line - length, "%s%s0.%07ld", j == 0 ? "" : "\t",
                              digits < 0 ? "-" : "", std::labs(digits));
    }
    line[length++] = '\r';
    line[length++] = '\n';
    std::fwrite(line, 1, static_cast<std::size_t>(length), file);
    written += length;
  }
  std::fclose(file);
  return path;
}

// The resident size now and its peak since the last reset, in bytes.
int64_t StatusField(const char* name) {
  std::ifstream status("/proc/self/status");
  for (std::string key; status >> key;) {
    int64_t kilobytes = 0;
    if (key == name && status >> kilobytes) return kilobytes * 1024;
  }
  std::abort();
}
void ResetPeakResidentSize() { std::ofstream("/proc/self/clear_refs") << "5"; }

void ReportMemory(benchmark::State& state, int64_t before, int64_t matrix_bytes, int64_t file_bytes) {
  constexpr double kMB = 1024.0 * 1024.0;
  const int64_t growth = StatusField("VmHWM:") - before;
  state.counters["MB_per_s"] =
      benchmark::Counter(static_cast<double>(file_bytes * state.iterations()) / kMB, benchmark::Counter::kIsRate);
  state.counters["rss_growth_MB"] = static_cast<double>(growth) / kMB;
  state.counters["matrix_MB"] = static_cast<double>(matrix_bytes) / kMB;
  state.counters["beyond_matrix_MB"] = static_cast<double>(growth - matrix_bytes) / kMB;
}

void BM_CountValues(benchmark::State& state) {
  const std::string& path = SampleFile(state.range(0));
  SetThreadLimit(static_cast<int32_t>(state.range(1)));
  const int64_t before = StatusField("VmRSS:");
  ResetPeakResidentSize();
  int32_t values = 0;
  for (auto _ : state) {
    values = TxtNNS(path);
    benchmark::DoNotOptimize(values);
  }
  ReportMemory(state, before, 0, static_cast<int64_t>(std::filesystem::file_size(path)));
  state.counters["values"] = values;
}

void BM_ReadAllRows(benchmark::State& state) {
  const std::string& path = SampleFile(state.range(0));
  const int32_t rows = TxtNNS(path) / kSeries;
  SetThreadLimit(static_cast<int32_t>(state.range(1)));
  const int64_t before = StatusField("VmRSS:");
  ResetPeakResidentSize();
  int64_t matrix_bytes = 0;
  for (auto _ : state) {
    Matrix X;
    if (!ReadTxt1(rows, kSeries, path, X)) std::abort();
    // The table of row references, and the rows, each its own block of the
    // heap: its usable size and the allocator's size word.
    const auto row_bytes = static_cast<int64_t>(::malloc_usable_size(X[1].data()) + sizeof(std::size_t));
    matrix_bytes = int64_t{rows} * (int64_t{sizeof(PVector)} + row_bytes);
    Destroy1(X);
  }
  ReportMemory(state, before, matrix_bytes, static_cast<int64_t>(std::filesystem::file_size(path)));
}

BENCHMARK(BM_CountValues)
    ->ArgsProduct({{256, 1024, 2048}, {1, 2}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_ReadAllRows)
    ->ArgsProduct({{256, 1024, 2048}, {1, 2}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace arflow
