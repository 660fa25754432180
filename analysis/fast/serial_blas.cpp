#include "analysis/fast/serial_blas.h"

#include <cblas.h>
#include <sys/mman.h>

#include <barrier>
#include <cstddef>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "toolkit/parallel_for.h"

namespace arflow {

namespace {

// OpenBLAS's buffer and the few pages around it, with room for the caller's
// own work arrays beside it.
constexpr std::size_t kBufferBytes = std::size_t{136} << 20;
// A product large enough that OpenBLAS runs it through its buffer, small
// enough to take a few milliseconds.
constexpr int kWarmUpSize = 256;

void EnsureMemoryFor(int threads) {
  const std::size_t bytes = kBufferBytes * static_cast<std::size_t>(threads);
  void* probe = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (probe == MAP_FAILED) throw std::bad_alloc();
  ::munmap(probe, bytes);
}

// Products on `threads` threads at once, so that each takes a buffer of its
// own into OpenBLAS's pool, which keeps them for the process.
void TakeBuffers(int threads) {
  const std::size_t size = static_cast<std::size_t>(kWarmUpSize) * kWarmUpSize;
  std::barrier start(threads);
  auto product = [&] {
    std::vector<double> a(size, 1.0), c(size, 0.0);
    start.arrive_and_wait();
    cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, kWarmUpSize, kWarmUpSize, kWarmUpSize, 1.0, a.data(),
                kWarmUpSize, a.data(), kWarmUpSize, 0.0, c.data(), kWarmUpSize);
  };
  std::vector<std::thread> others;
  for (int k = 1; k < threads; ++k) {
    try {
      others.emplace_back(product);
    } catch (const std::system_error&) {
      // Fewer threads than asked: the barrier must not wait for the rest.
      for (int missing = k; missing < threads; ++missing) start.arrive_and_drop();
      break;
    }
  }
  product();
  for (std::thread& thread : others) thread.join();
}

// OpenBLAS's pthread build starts a thread for every core when it is loaded,
// and each spins on sched_yield for some 0.1 s while it waits for work that
// arflow never gives it: for a small file, most of the process's processor
// time, taken from arflow's own threads. So they are ended as the program
// starts, before main; calls then run on the caller's thread, as after
// openblas_set_num_threads(1), and OpenBLAS would start them again only for
// a call asked to use more than one.
extern "C" int blas_thread_shutdown_(void);

const bool blas_threads_ended = [] {
  openblas_set_num_threads(1);
  blas_thread_shutdown_();
  return true;
}();

}  // namespace

void UseSerialBlas() {
  static std::once_flag once;
  std::call_once(once, [] {
    const int threads = ThreadLimit();
    EnsureMemoryFor(threads);
    TakeBuffers(threads);
  });
}

}  // namespace arflow
