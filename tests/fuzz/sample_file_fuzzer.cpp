// Fuzzes the sample file reader and the value counters with arbitrary file
// contents. The first two bytes choose the columns (1 to 8) and the rows (0 to
// 31) to read; the rest is the file.
//
// Beyond not crashing, both must close the file on every path, the reader
// must keep its promise about X (the asked size on success, empty with a
// reason on refusal), and no value it stores may be NaN or infinite. Read and
// counted in pieces on two threads (of 1 to 962 bytes, from the first byte),
// the file must give the same values to the bit, result and message, and
// the rows that a count gives must be those that the reader reads.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "analysis/exact/value_count.h"
#include "analysis/utils1.h"
#include "tests/fuzz/memory_file.h"
#include "toolkit/containers.h"
#include "toolkit/floating_point_faults.h"
#include "toolkit/sample_reader.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// What a count gives, as text that compares every part of it.
template <typename Count>
std::string CountOutcome(Count count) {
  arflow::ClearFloatingPointFaults();
  try {
    const arflow::ValueCount c = count();
    return std::to_string(c.values) + (c.stopped_at_text ? " stopped " : " ") + std::to_string(c.line) + " " +
           c.where + (c.token_has_comma ? " comma" : "");
  } catch (const arflow::FloatingPointFault& fault) {
    return fault.what();
  }
}

// What a read gives: the result, the reason and every value's bits.
template <typename Read>
std::string ReadOutcome(Read read) {
  arflow::ClearFloatingPointFaults();
  arflow::Matrix X;
  std::string outcome;
  try {
    std::string why;
    outcome = read(X, &why) ? "read" : "refused " + why;
    if (outcome == "read") {
      for (int32_t i = 1; i <= X.NR; ++i) {
        for (int32_t j = 1; j <= X.NC; ++j) outcome += " " + std::to_string(std::bit_cast<uint64_t>(X[i][j]));
      }
    }
  } catch (const arflow::FloatingPointFault& fault) {
    outcome = fault.what();
  }
  arflow::Destroy1(X);
  return outcome;
}

// Where a count gives the rows from its own pass, they are those that
// ReadTxt1 reads after it.
void CheckRowsOfTheCount(int32_t columns, const std::string& path, const arflow::PieceLayout& layout) {
  arflow::Matrix counted;
  const std::string count = CountOutcome([&] { return arflow::CountValuesAndRowsInPieces(path, columns, counted, layout); });
  Require(count == CountOutcome([&] { return arflow::CountValues(path); }));
  if (counted.NR == 0) return;
  std::string rows = "read";
  for (int32_t i = 1; i <= counted.NR; ++i) {
    for (int32_t j = 1; j <= counted.NC; ++j) rows += " " + std::to_string(std::bit_cast<uint64_t>(counted[i][j]));
  }
  const int32_t nr = counted.NR;
  arflow::Destroy1(counted);
  Require(rows == ReadOutcome([&](arflow::Matrix& X, std::string* why) { return arflow::ReadTxt1(nr, columns, path, X, why); }));
}

void CheckPieces(int32_t rows, int32_t columns, const std::string& path, std::size_t piece_bytes) {
  const arflow::PieceLayout layout{piece_bytes, 2};
  Require(CountOutcome([&] { return arflow::CountValues(path); }) ==
          CountOutcome([&] { return arflow::CountValuesInPieces(path, layout); }));
  CheckRowsOfTheCount(columns, path, layout);
  Require(ReadOutcome([&](arflow::Matrix& X, std::string* why) { return arflow::ReadTxt1(rows, columns, path, X, why); }) ==
          ReadOutcome([&](arflow::Matrix& X, std::string* why) {
            return arflow::ReadTxt1InPieces(rows, columns, path, X, why, layout);
          }));
}

void CheckCounter(const std::string& path) {
  arflow::ClearFloatingPointFaults();
  try {
    const int32_t values = arflow::TxtNNS(path);
    Require(values >= 0);
    // The first line's values are among them, and a stop is always explained.
    const arflow::ValueCount first = arflow::CountFirstLineValues(path);
    Require(first.values >= 0 && first.values <= values);
    Require(first.stopped_at_text == !first.where.empty());
  } catch (const arflow::FloatingPointFault& fault) {
    Require(fault.kind() == arflow::FloatingPointFaultKind::kOverflow);
  }
}

void CheckReader(int32_t rows, int32_t columns, const std::string& path) {
  arflow::ClearFloatingPointFaults();
  arflow::Matrix X;
  std::string why;
  try {
    if (arflow::ReadTxt1(rows, columns, path, X, &why)) {
      Require(X.NR == rows && (rows == 0 || X.NC == columns));
      for (int32_t i = 1; i <= X.NR; ++i) {
        for (int32_t j = 1; j <= X.NC; ++j) Require(std::isfinite(X[i][j]));
      }
    } else {
      Require(X.NR == 0 && X.NC == 0 && !why.empty());
    }
  } catch (const arflow::FloatingPointFault& fault) {
    Require(fault.kind() == arflow::FloatingPointFaultKind::kOverflow);
  }
  arflow::Destroy1(X);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  arflow::SetFloatingPointEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static arflow::fuzzing::MemoryFile file;
  const int32_t columns = 1 + data[0] % 8;
  const int32_t rows = data[1] % 32;
  file.Replace(data + 2, size - 2);

  const int free_descriptor = arflow::fuzzing::LowestFreeDescriptor();
  CheckCounter(file.path());
  CheckReader(rows, columns, file.path());
  CheckPieces(rows, columns, file.path(), 1 + (data[0] / 8) * (data[0] / 8));
  Require(arflow::fuzzing::LowestFreeDescriptor() == free_descriptor);
  return 0;
}
