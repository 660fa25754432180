// BDF files of 256 MB and 2 GB read as a run reads a recording: the header is
// read, then every sample of every channel goes in one pass into the
// sample matrix. The memory figures show that nothing beyond the samples
// themselves grows with the file: no second copy of them is made.
//
// Counters: MB_per_s of file; rss_growth_MB, the peak resident size during
// the read above the size before it; matrix_MB, the samples as the matrix
// holds them (8 bytes each, against 3 in the file, and the rows' overhead);
// beyond_matrix_MB, the growth less the samples. One case per process:
//   for c in BM_ReadBdf/256/ BM_ReadBdf/2048/; do
//     build/release/bench/recording_bench --benchmark_filter=$c; done
//
// The file is written once, into the temporary folder (TMPDIR), and removed
// at the end; the 2 GB case needs about 2 GB of free space there and 6 GB of
// memory for the samples.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_scratch_folder.h"
#include "toolkit/edf_reader.h"

namespace arflow {
namespace {

constexpr int32_t kChannels = 32;
constexpr int32_t kRate = 2048;  // samples per one-second record

std::string Field(const std::string& text, std::size_t width) {
  std::string field = text.substr(0, width);
  field.resize(width, ' ');
  return field;
}

// A BDF file of at least `megabytes` MB of records, written as the format
// describes it.
std::string BdfFile(int64_t megabytes) {
  const std::string path = BenchScratchFolder::Get().Path(std::to_string(megabytes) + "MB.bdf");
  const int64_t record_bytes = int64_t{kChannels} * kRate * 3;
  const int64_t records = ((megabytes << 20) + record_bytes - 1) / record_bytes;
  std::string header = std::string("\xff" "BIOSEMI") + Field("X X X X", 80) + Field("Startdate X X X X", 80) +
                       Field("01.01.01", 8) + Field("00.00.00", 8) + Field(std::to_string(256 * (kChannels + 1)), 8) +
                       Field("24BIT", 44) + Field(std::to_string(records), 8) + Field("1", 8) +
                       Field(std::to_string(kChannels), 4);
  const auto each = [&](const std::string& text, std::size_t width) {
    for (int32_t k = 0; k < kChannels; ++k) header += Field(text, width);
  };
  for (int32_t k = 0; k < kChannels; ++k) header += Field("EEG" + std::to_string(k + 1), 16);
  each("", 80);
  each("uV", 8);
  each("-262144", 8);
  each("262143", 8);
  each("-8388608", 8);
  each("8388607", 8);
  each("", 80);
  each(std::to_string(kRate), 8);
  each("", 32);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(header.data(), 1, header.size(), file);
  std::vector<unsigned char> record(static_cast<std::size_t>(record_bytes));
  uint64_t state = 88172645463325252u;
  for (int64_t r = 0; r < records; ++r) {
    for (unsigned char& byte : record) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      byte = static_cast<unsigned char>(state);
    }
    if (std::fwrite(record.data(), 1, record.size(), file) != record.size()) std::abort();
  }
  std::fclose(file);
  return path;
}

int64_t StatusField(const char* name) {
  std::ifstream status("/proc/self/status");
  for (std::string key; status >> key;) {
    int64_t kilobytes = 0;
    if (key == name && status >> kilobytes) return kilobytes * 1024;
  }
  std::abort();
}
void ResetPeakResidentSize() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_ReadBdf(benchmark::State& state) {
  const std::string path = BdfFile(state.range(0));
  const auto file_bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  const int64_t before = StatusField("VmRSS:");
  ResetPeakResidentSize();
  int64_t matrix_bytes = 0;
  for (auto _ : state) {
    const auto reader = OpenEdf(path);
    RecordingSelection selection;
    for (int32_t k = 0; k < kChannels; ++k) selection.channels.push_back(k);
    selection.count = reader->header().channels.front().samples;
    Matrix X;
    reader->Read(selection, X);
    benchmark::DoNotOptimize(X[X.NR][X.NC]);
    const auto row_bytes = static_cast<int64_t>(::malloc_usable_size(X[1].data()) + sizeof(std::size_t));
    matrix_bytes = int64_t{X.NR} * (int64_t{sizeof(PVector)} + row_bytes);
    state.counters["samples_MB"] = static_cast<double>(int64_t{X.NR} * X.NC * 8) / (1024.0 * 1024.0);
    Destroy1(X);
  }
  constexpr double kMB = 1024.0 * 1024.0;
  const int64_t growth = StatusField("VmHWM:") - before;
  state.counters["MB_per_s"] =
      benchmark::Counter(static_cast<double>(file_bytes * state.iterations()) / kMB, benchmark::Counter::kIsRate);
  state.counters["rss_growth_MB"] = static_cast<double>(growth) / kMB;
  state.counters["matrix_MB"] = static_cast<double>(matrix_bytes) / kMB;
  state.counters["beyond_matrix_MB"] = static_cast<double>(growth - matrix_bytes) / kMB;
  std::filesystem::remove(path);
}

BENCHMARK(BM_ReadBdf)->Arg(256)->Arg(2048)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace arflow
