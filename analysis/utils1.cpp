/*
 * Counts the sample values by reading them one at a time with SampleScanner until a read gives no
 * value, stopping at the int32 maximum; the floating-point fault flags are cleared before the
 * first read.
 */
#include "analysis/utils1.h"

#include <limits>

#include "toolkit/floating_point_faults.h"
#include "toolkit/sample_scanner.h"

namespace arflow {

int32_t TxtNNS(const std::string& FN) {
  SampleScanner scanner;
  if (scanner.Open(FN) != 0) return 0;
  ClearFloatingPointFaults();
  int32_t count = 0;
  real value;
  while (count < std::numeric_limits<int32_t>::max() &&
         scanner.ReadValue(value) == SampleScanner::Outcome::kValue) {
    ++count;
  }
  return count;
}

}  // namespace arflow
