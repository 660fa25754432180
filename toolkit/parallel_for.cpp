#include "toolkit/parallel_for.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "toolkit/floating_point_faults.h"

namespace arflow {

namespace {

std::atomic<int32_t> thread_limit{0};

// Set on the threads of a ParallelFor, so that work inside it does not start
// threads of its own on a machine whose cores are already taken.
thread_local bool inside_parallel_work = false;

class FirstFailure {
 public:
  void Record(int32_t index, std::exception_ptr error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < index_) {
      index_ = index;
      error_ = std::move(error);
    }
  }
  void Rethrow() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  std::mutex mutex_;
  int32_t index_ = std::numeric_limits<int32_t>::max();
  std::exception_ptr error_;
};

// A wait for another thread's signal spins this many times, some tens of
// microseconds, before it sleeps: the sweep hands its threads a block every few hundred
// microseconds, and waking a sleeping core costs tens of microseconds on a
// virtual machine, while a longer spin would take the core from other work.
constexpr int32_t kSpins = 1000;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Waits until `counter` differs from `seen`; returns its new value.
uint32_t AwaitChange(const std::atomic<uint32_t>& counter, uint32_t seen) {
  for (int32_t spin = 0; spin < kSpins; ++spin) {
    const uint32_t now = counter.load(std::memory_order_acquire);
    if (now != seen) return now;
    Pause();
  }
  for (;;) {
    counter.wait(seen, std::memory_order_acquire);
    const uint32_t now = counter.load(std::memory_order_acquire);
    if (now != seen) return now;
  }
}

// A thread of the pool. It is started the first time a ParallelFor or a
// RunAlongside needs one more thread than the pool holds idle, and then
// sleeps between tasks until the process ends. `given` counts the tasks
// handed to it, `ended` those it has finished or skipped; the thread that
// gave it a task waits for `ended` to catch up before it hands the worker
// back. `claim` holds the number of the task given and not yet begun; the
// worker takes it by making it negative, or the giver takes it back (0)
// when the task is no longer needed.
class Worker {
 public:
  Worker() : thread_([this] { Serve(); }) { thread_.detach(); }

  // Only while the worker is idle, by the thread that took it.
  void Give(std::function<void()> task) {
    task_ = std::move(task);
    // 0 is no task: the count skips it when it wraps.
    uint32_t number = given_.load(std::memory_order_relaxed) + 1;
    if (number == 0) number = 1;
    claim_.store(static_cast<int64_t>(number), std::memory_order_release);
    given_.store(number, std::memory_order_release);
    given_.notify_one();
  }
  // Waits until the task given has ended, or was taken back.
  void AwaitEnd() {
    if (claim_.load(std::memory_order_acquire) == 0) return;
    const uint32_t due = given_.load(std::memory_order_relaxed);
    uint32_t ended = ended_.load(std::memory_order_acquire);
    while (ended != due) ended = AwaitChange(ended_, ended);
  }
  // Takes the task given back if the worker hasn't begun it, without
  // waiting for the worker to wake; else waits until it has ended. A
  // ParallelFor whose caller took every index itself then returns at once:
  // waking a sleeping core costs tens of microseconds, many times a run.
  void RevokeOrAwaitEnd() {
    int64_t given = static_cast<int64_t>(given_.load(std::memory_order_relaxed));
    if (claim_.compare_exchange_strong(given, 0, std::memory_order_acq_rel)) return;
    AwaitEnd();
  }

 private:
  void Serve() {
    uint32_t seen = 0;
    for (;;) {
      seen = AwaitChange(given_, seen);
      int64_t number = static_cast<int64_t>(seen);
      if (claim_.compare_exchange_strong(number, -number, std::memory_order_acq_rel)) {
        // Every task starts as a new thread would: the start-up
        // floating-point environment, no flag raised.
        SetFloatingPointEnvironment();
        task_();
        task_ = nullptr;
      }
      ended_.store(seen, std::memory_order_release);
      ended_.notify_one();
    }
  }

  std::function<void()> task_;
  std::atomic<uint32_t> given_{0};
  std::atomic<uint32_t> ended_{0};
  std::atomic<int64_t> claim_{0};
  std::thread thread_;
};

// The threads that ParallelFor and RunAlongside share work with, started
// once and kept. Callers on different threads take different workers, so
// that they never wait for one another's work; a worker is taken for one
// call and handed back when the call returns. Workers are never ended: they
// sleep in the kernel when the process exits.
class Pool {
 public:
  // Up to `wanted` idle workers, marked taken, started where too few are
  // idle; fewer when the system refuses a thread.
  std::vector<Worker*> Take(int32_t wanted) {
    std::vector<Worker*> taken;
    if (wanted <= 0) return taken;
    taken.reserve(static_cast<std::size_t>(wanted));
    const std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t k = 0; k < workers_.size() && static_cast<int32_t>(taken.size()) < wanted; ++k) {
      if (!busy_[k]) {
        busy_[k] = true;
        taken.push_back(workers_[k]);
      }
    }
    try {
      while (static_cast<int32_t>(taken.size()) < wanted) {
        workers_.reserve(workers_.size() + 1);
        busy_.reserve(busy_.size() + 1);
        // Leaked on purpose: a worker lives as long as the process.
        auto* worker = new Worker();
        workers_.push_back(worker);
        busy_.push_back(true);
        taken.push_back(worker);
      }
    } catch (const std::system_error&) {
      // A machine out of threads still finishes the work on the ones it gave.
    }
    return taken;
  }

  void Return(const std::vector<Worker*>& taken) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (Worker* worker : taken) {
      for (std::size_t k = 0; k < workers_.size(); ++k) {
        if (workers_[k] == worker) busy_[k] = false;
      }
    }
  }

 private:
  std::mutex mutex_;
  std::vector<Worker*> workers_;
  std::vector<bool> busy_;
};

std::atomic<Pool*> the_pool{nullptr};

// A child made by fork holds none of its parent's workers: it starts a pool
// of its own, should it share work. The parent's pool object is left
// behind, its mutex perhaps held by a thread that does not exist there.
void ForgetPoolInChild() { the_pool.store(nullptr); }

Pool& ThePool() {
  static std::once_flag registered;
  std::call_once(registered, [] { ::pthread_atfork(nullptr, nullptr, ForgetPoolInChild); });
  Pool* pool = the_pool.load(std::memory_order_acquire);
  if (pool != nullptr) return *pool;
  static std::mutex making;
  const std::lock_guard<std::mutex> lock(making);
  pool = the_pool.load(std::memory_order_acquire);
  if (pool == nullptr) {
    pool = new Pool();
    the_pool.store(pool, std::memory_order_release);
  }
  return *pool;
}

// Workers taken for the length of one call, handed back however it ends.
class TakenWorkers {
 public:
  explicit TakenWorkers(int32_t wanted) : pool_(ThePool()), workers_(pool_.Take(wanted)) {}
  ~TakenWorkers() {
    AwaitAll();
    pool_.Return(workers_);
  }
  TakenWorkers(const TakenWorkers&) = delete;
  TakenWorkers& operator=(const TakenWorkers&) = delete;

  const std::vector<Worker*>& workers() const { return workers_; }
  void AwaitAll() {
    for (Worker* worker : workers_) worker->AwaitEnd();
  }
  void RevokeOrAwaitAll() {
    for (Worker* worker : workers_) worker->RevokeOrAwaitEnd();
  }

 private:
  Pool& pool_;
  std::vector<Worker*> workers_;
};

}  // namespace

// Counted once: each count reads /sys/devices/system/cpu/online, and a run of
// many trials asks for the thread limit hundreds of times.
int32_t AvailableCores() {
  static const auto cores = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  return cores;
}

namespace {

// The calling thread's cap (ThreadLimitScope); 0 for none.
thread_local int32_t thread_cap = 0;

}  // namespace

int32_t ThreadLimit() {
  const int32_t limit = thread_limit.load();
  const int32_t process = limit > 0 ? limit : AvailableCores();
  return thread_cap > 0 ? std::min(thread_cap, process) : process;
}

ThreadLimitScope::ThreadLimitScope(int32_t threads) : previous_(thread_cap) {
  const int32_t cap = std::max(1, threads);
  thread_cap = previous_ > 0 ? std::min(previous_, cap) : cap;
}

ThreadLimitScope::~ThreadLimitScope() { thread_cap = previous_; }

void SetThreadLimit(int32_t threads) {
  if (threads < 1) throw std::invalid_argument("the number of threads must be at least 1, not " + std::to_string(threads));
  thread_limit = threads;
}

void ParallelFor(int32_t count, const std::function<void(int32_t)>& body, int32_t threads) {
  if (count <= 0) return;
  if (inside_parallel_work || threads <= 1 || count == 1) {
    for (int32_t i = 0; i < count; ++i) body(i);
    return;
  }
  std::atomic<int32_t> next{0};
  std::atomic<bool> failed{false};
  FirstFailure failure;
  auto work = [&] {
    const bool outer = inside_parallel_work;
    inside_parallel_work = true;
    for (int32_t i = next++; i < count && !failed; i = next++) {
      try {
        body(i);
      } catch (...) {
        failure.Record(i, std::current_exception());
        failed = true;
      }
    }
    inside_parallel_work = outer;
  };
  {
    TakenWorkers helpers(std::min(threads, count) - 1);
    for (Worker* worker : helpers.workers()) worker->Give([&work] { work(); });
    work();
    // Every index is taken: a helper that hasn't begun has nothing to do.
    helpers.RevokeOrAwaitAll();
  }
  failure.Rethrow();
}

void ParallelFor(int32_t count, const std::function<void(int32_t)>& body, const RunProgress& progress,
                 int32_t threads) {
  if (!progress) {
    ParallelFor(count, body, threads);
    return;
  }
  std::mutex reporting;
  int32_t done = 0;
  ParallelFor(
      count,
      [&](int32_t i) {
        body(i);
        const std::lock_guard<std::mutex> lock(reporting);
        progress(static_cast<double>(++done) / count);
      },
      threads);
}

void RunAlongside(const std::function<void()>& side, const std::function<void()>& main) {
  if (inside_parallel_work || ThreadLimit() <= 1) {
    side();
    main();
    return;
  }
  std::exception_ptr side_failure;
  std::exception_ptr main_failure;
  {
    TakenWorkers helper(1);
    if (helper.workers().empty()) {
      side();
      main();
      return;
    }
    helper.workers().front()->Give([&] {
      inside_parallel_work = true;
      try {
        side();
      } catch (...) {
        side_failure = std::current_exception();
      }
      inside_parallel_work = false;
    });
    try {
      main();
    } catch (...) {
      main_failure = std::current_exception();
    }
    helper.AwaitAll();
  }
  if (side_failure) std::rethrow_exception(side_failure);
  if (main_failure) std::rethrow_exception(main_failure);
}

}  // namespace arflow
