#include "toolkit/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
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

}  // namespace

int32_t AvailableCores() { return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency())); }

int32_t ThreadLimit() {
  const int32_t limit = thread_limit.load();
  return limit > 0 ? limit : AvailableCores();
}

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
  std::vector<std::thread> pool;
  const int32_t workers = std::min(threads, count);
  pool.reserve(static_cast<std::size_t>(workers - 1));
  try {
    for (int32_t k = 1; k < workers; ++k) {
      pool.emplace_back([&] {
        SetFloatingPointEnvironment();
        work();
      });
    }
  } catch (const std::system_error&) {
    // A machine out of threads still finishes the work on the ones it gave.
  }
  work();
  for (std::thread& thread : pool) thread.join();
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
  std::thread thread;
  try {
    thread = std::thread([&] {
      SetFloatingPointEnvironment();
      inside_parallel_work = true;
      try {
        side();
      } catch (...) {
        side_failure = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    side();
    main();
    return;
  }
  std::exception_ptr main_failure;
  try {
    main();
  } catch (...) {
    main_failure = std::current_exception();
  }
  thread.join();
  if (side_failure) std::rethrow_exception(side_failure);
  if (main_failure) std::rethrow_exception(main_failure);
}

}  // namespace arflow
