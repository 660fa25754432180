/*
 * Limits OpenBLAS to one thread, and does so only on the first call in the process.
 */
#include "analysis/serial_blas.h"

#include <cblas.h>

#include <mutex>

namespace arflow {

void UseSerialBlas() {
  static std::once_flag once;
  std::call_once(once, [] { openblas_set_num_threads(1); });
}

}  // namespace arflow
