// Fuzzes the EEGLAB reader as arflow's process sees it: each input is a
// .set opened through matio in arflow-reader, its header
// checked, and its first samples read. Beside the input lies an .fdt of 4
// channels x 300 samples named arflow-fuzz.fdt, which the seeds' sets name.
//
// Beyond not crashing: an opened set names at least one channel, all of one
// finite rate and one length, in µV; its trials fill the samples exactly;
// its events last no less than 0; the samples read are finite; a child that
// fails is a ReaderFailure with its message, and no descriptor stays open.
//
// matio and HDF5 run in arflow-reader only (toolkit/eeglab_reader.h says
// why), so libFuzzer's coverage doesn't reach them, and a sanitizer's report
// there ends that program, which this process sees as a failure of the
// reader like any other crash; the reader tests run the program's own code
// under the sanitizers on sets that open. There, an allocation beyond the
// reader's memory limit gives matio a null pointer (which it refuses the
// file for) rather than a sanitizer's report.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "tests/fuzz/memory_file.h"
#include "toolkit/child_reader.h"
#include "toolkit/reader_program.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

constexpr int64_t kMostSamples = 4096;

arflow::fuzzing::MemoryFile& Input() {
  static arflow::fuzzing::MemoryFile file;
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::filesystem::path fdt = std::filesystem::path(Input().path()).parent_path() / "arflow-fuzz.fdt";
  std::vector<float> samples(4 * 300);
  for (std::size_t k = 0; k < samples.size(); ++k) samples[k] = std::sin(0.1f * static_cast<float>(k)) * 50;
  std::ofstream(fdt, std::ios::binary)
      .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Input().Replace(data, size);
  const int free_descriptor = arflow::fuzzing::LowestFreeDescriptor();
  try {
    const auto reader = arflow::OpenEeglab(Input().path(), std::chrono::seconds(20));
    const arflow::RecordingHeader& header = reader->header();
    Require(header.format == "eeglab" && !header.channels.empty());
    const int64_t samples = header.channels[0].samples;
    for (const arflow::ChannelHeader& channel : header.channels) {
      Require(channel.samples == samples && channel.samples > 0 && channel.unit == "µV");
      Require(channel.rate_hz && std::isfinite(*channel.rate_hz) && *channel.rate_hz > 0);
    }
    if (!header.trial_lengths.empty()) {
      Require(header.trial_lengths.size() > 1 &&
              std::accumulate(header.trial_lengths.begin(), header.trial_lengths.end(), int64_t{0}) == samples);
    }
    for (const arflow::RecordingEvent& event : header.events) Require(event.duration >= 0);
    std::vector<int32_t> channels(std::min<std::size_t>(header.channels.size(), 64));
    std::iota(channels.begin(), channels.end(), 0);
    arflow::Matrix X;
    try {
      reader->Read({channels, 0, std::min(samples, kMostSamples)}, X);
      for (int32_t i = 1; i <= X.NR; ++i) {
        for (int32_t j = 1; j <= X.NC; ++j) Require(std::isfinite(X[i][j]));
      }
    } catch (const arflow::RecordingError& error) {
      Require(*error.what() != '\0');
    }
    arflow::Destroy1(X);
  } catch (const arflow::ReaderFailure& failure) {
    Require(std::string(failure.what()).starts_with("the EEGLAB reader "));
  } catch (const arflow::RecordingError& error) {
    Require(*error.what() != '\0');
  }
  Require(arflow::fuzzing::LowestFreeDescriptor() == free_descriptor);
  return 0;
}
