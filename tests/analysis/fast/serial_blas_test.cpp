#include "analysis/fast/serial_blas.h"

#include <cblas.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <vector>

namespace arflow {
namespace {

int ThreadsOfThisProcess() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<int>(std::distance(begin(tasks), end(tasks)));
}

// OpenBLAS's pthread build starts a thread per core when it is loaded; they
// must be gone before the first test, and BLAS must still work on the
// caller's thread, starting none.
TEST(UseSerialBlas, LeavesNoThreadOfOpenBlasAndRunsOnTheCaller) {
  EXPECT_EQ(ThreadsOfThisProcess(), 1);
  UseSerialBlas();
  EXPECT_EQ(openblas_get_num_threads(), 1);
  constexpr int n = 300;  // past OpenBLAS's threshold for threads of its own
  std::vector<double> a(n * n, 1.0), c(n * n, 0.0);
  cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, n, n, n, 1.0, a.data(), n, a.data(), n, 0.0, c.data(), n);
  EXPECT_EQ(c[0], n);
  EXPECT_EQ(c[n * n - 1], n);
  EXPECT_EQ(ThreadsOfThisProcess(), 1);
}

}  // namespace
}  // namespace arflow
