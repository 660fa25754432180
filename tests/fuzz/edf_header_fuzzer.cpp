// Fuzzes the reader of EDF and BDF files: the checks of the header, of the
// data's length and scale, the choice of every channel, and the decoding of
// the records. Inputs without the EDF or BDF mark are refused at once.
//
// Beyond not crashing, an opened file must name channels of known length;
// when their rates agree, the samples read must be finite and the file
// closed afterwards.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "prepare/channel_selection.h"
#include "tests/fuzz/memory_file.h"
#include "toolkit/edf_reader.h"
#include "toolkit/floating_point_faults.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// Enough samples to cross the records of a small file, few enough to be quick.
constexpr int64_t kMostSamples = 4096;

void ReadAll(const arflow::RecordingHeader& header, arflow::RecordingReader& reader) {
  arflow::ChannelChoice choice;
  try {
    choice = arflow::ChooseChannels({}, header);
  } catch (const std::invalid_argument&) {
    return;
  }
  choice.selection.count = std::min(choice.selection.count, kMostSamples);
  arflow::Matrix X;
  try {
    reader.Read(choice.selection, X);
    Require(X.NR == choice.selection.count);
    for (int32_t i = 1; i <= X.NR; ++i) {
      for (int32_t j = 1; j <= X.NC; ++j) Require(std::isfinite(X[i][j]));
    }
  } catch (const arflow::RecordingError& error) {
    Require(*error.what() != '\0');
  }
  arflow::Destroy1(X);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  arflow::SetFloatingPointEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 8 || (std::memcmp(data, "0       ", 8) != 0 && std::memcmp(data, "\xff" "BIOSEMI", 8) != 0)) return 0;
  static arflow::fuzzing::MemoryFile file;
  file.Replace(data, size);
  const int free_descriptor = arflow::fuzzing::LowestFreeDescriptor();
  try {
    const auto reader = arflow::OpenEdf(file.path());
    for (const arflow::ChannelHeader& channel : reader->header().channels) Require(channel.samples >= 0);
    ReadAll(reader->header(), *reader);
  } catch (const arflow::RecordingError& error) {
    Require(*error.what() != '\0');
  }
  Require(arflow::fuzzing::LowestFreeDescriptor() == free_descriptor);
  return 0;
}
