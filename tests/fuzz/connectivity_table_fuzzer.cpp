// Fuzzes the reader of iCoh and gPDC tables with arbitrary file contents.
//
// Beyond not crashing, an accepted table must have the shape its header
// names, and the writer must write it back as a file that the reader accepts
// again with the same values: the reader takes nothing the writer can't
// reproduce.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "analysis/exact/connectivity_table_writer.h"
#include "analysis/results/connectivity_table_reader.h"
#include "analysis/results/result_file_lines.h"
#include "tests/fuzz/memory_file.h"
#include "toolkit/containers.h"
#include "toolkit/floating_point_faults.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool SameValue(arflow::real a, arflow::real b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  if (std::isinf(a) || std::isinf(b)) return a == b;
  // A field holds eight significant digits.
  return std::fabs(a - b) <= 1e-7 * std::fabs(a);
}

void CheckRewrite(const arflow::ConnectivityTable& table, const arflow::fuzzing::MemoryFile& copy) {
  static arflow::TMatMat matrices;
  const int32_t lines = table.NumLines == 0 ? 1 : table.NumLines;
  for (int32_t T = 1; T <= lines; ++T) {
    arflow::Create1(table.NV, table.NV, matrices[T]);
    for (int32_t a = 1; a <= table.NV; ++a) {
      for (int32_t b = 1; b <= table.NV; ++b) {
        matrices[T][b][a] = table.NumLines == 0 ? 0.0 : table.Value(T, a, b);
      }
    }
  }
  arflow::WriteTxt1x(copy.path(), 2 * table.NumLines, matrices);
  arflow::Destroy3(lines, matrices);

  const arflow::ConnectivityTable again = arflow::ReadConnectivityTable(copy.path());
  Require(again.NV == table.NV && again.NumLines == table.NumLines);
  for (std::size_t i = 0; i < table.values.size(); ++i) Require(SameValue(again.values[i], table.values[i]));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  arflow::SetFloatingPointEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static arflow::fuzzing::MemoryFile file;
  static arflow::fuzzing::MemoryFile copy;
  file.Replace(data, size);

  arflow::ConnectivityTable table;
  try {
    table = arflow::ReadConnectivityTable(file.path());
  } catch (const arflow::ResultFileError&) {
    return 0;
  }
  Require(table.NV >= 1 && table.NumLines >= 0);
  Require(table.values.size() == static_cast<std::size_t>(table.NV) * table.NV * table.NumLines);
  // The writer's store holds one matrix per line for up to half its capacity.
  if (table.NumLines > arflow::TMatMat::kCapacity / 2) return 0;
  arflow::ClearFloatingPointFaults();
  CheckRewrite(table, copy);
  return 0;
}
