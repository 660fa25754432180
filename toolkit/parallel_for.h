#pragma once

// The one way arflow shares work among cores. A run uses every core unless
// the user limits it (arflow-cli --threads); a limit of 1 runs everything on
// the calling thread, exactly as a build without threads would.
//
// Work handed to ParallelFor must give the same result whichever thread runs
// an index and in whatever order the indices finish: each index writes only
// its own part of the result, with its operations in a fixed order.

#include <cstdint>
#include <functional>

#include "toolkit/progress.h"

namespace arflow {

// The cores this machine offers, at least 1.
int32_t AvailableCores();

// The most threads a run may use; AvailableCores() until SetThreadLimit.
int32_t ThreadLimit();
// Throws std::invalid_argument for a limit below 1.
void SetThreadLimit(int32_t threads);

// While it lives, ThreadLimit() on the calling thread is at most `threads`
// (at least 1): a run too small to gain from threads, whose start and
// hand-offs cost a few milliseconds, runs on its caller's thread alone, as
// with a limit of 1, without changing the limit of the process.
class ThreadLimitScope {
 public:
  explicit ThreadLimitScope(int32_t threads);
  ~ThreadLimitScope();
  ThreadLimitScope(const ThreadLimitScope&) = delete;
  ThreadLimitScope& operator=(const ThreadLimitScope&) = delete;

 private:
  int32_t previous_;
};

// Calls body(i) once for every i in [0, count), on up to `threads` threads,
// the calling thread among them, and returns when all calls have ended. Each
// thread takes the next index not yet taken. When calls throw, no further
// index is started, and the exception of the lowest failed index is rethrown,
// so the error a user sees does not depend on the timing of the threads.
//
// Floating-point flags belong to a thread: a body that tests them clears and
// tests them itself. Every worker starts with the start-up floating-point
// environment. A ParallelFor inside a body runs on the thread that calls it.
void ParallelFor(int32_t count, const std::function<void(int32_t)>& body, int32_t threads = ThreadLimit());

// The same, with `progress` told after each index the share of the indices
// that have ended, by one thread at a time and never less than before.
void ParallelFor(int32_t count, const std::function<void(int32_t)>& body, const RunProgress& progress,
                 int32_t threads = ThreadLimit());

// Runs side on a thread of its own while main runs on the calling thread,
// when the thread limit allows; otherwise, or inside other parallel work,
// side and then main on the calling thread. Returns when both have ended.
// A failure of side is rethrown before one of main, as when they run one
// after the other. Work inside side runs on side's thread alone.
void RunAlongside(const std::function<void()>& side, const std::function<void()>& main);

}  // namespace arflow
