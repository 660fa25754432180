#include "analysis/fast/serial_blas.h"

#include <cblas.h>
#include <sys/mman.h>

#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

#include "toolkit/parallel_for.h"

namespace arflow {

namespace {

// OpenBLAS's buffer and the few pages around it, with room for the caller's
// own work arrays beside it.
constexpr std::size_t kBufferBytes = std::size_t{136} << 20;

void EnsureMemoryFor(int threads) {
  const std::size_t bytes = kBufferBytes * static_cast<std::size_t>(threads);
  void* probe = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (probe == MAP_FAILED) throw std::bad_alloc();
  ::munmap(probe, bytes);
}

// OpenBLAS keeps its buffers in one table for the process: a call takes a
// free one, mapping it the first time, and gives it back when it returns.
// Taking `threads` of them at once and giving them back leaves that many
// mapped for the calls of as many threads at once, without touching their
// pages or computing anything.
extern "C" void* blas_memory_alloc(int procpos);
extern "C" void blas_memory_free(void* buffer);

void TakeBuffers(int threads) {
  std::vector<void*> buffers;
  buffers.reserve(static_cast<std::size_t>(threads));
  for (int k = 0; k < threads; ++k) buffers.push_back(blas_memory_alloc(0));
  for (void* buffer : buffers) blas_memory_free(buffer);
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
