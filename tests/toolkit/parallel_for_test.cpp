#include "toolkit/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/floating_point_faults.h"
#include "toolkit/grouped_sum.h"

namespace arflow {
namespace {

TEST(ParallelFor, CallsEveryIndexOnceForAnyNumberOfThreads) {
  for (const int32_t threads : {1, 2, 3, 8}) {
    for (const int32_t count : {0, 1, 2, 7, 1000}) {
      std::vector<std::atomic<int32_t>> calls(static_cast<std::size_t>(count));
      ParallelFor(count, [&](int32_t i) { ++calls[static_cast<std::size_t>(i)]; }, threads);
      for (int32_t i = 0; i < count; ++i) EXPECT_EQ(calls[i], 1) << "index " << i << ", " << threads << " threads";
    }
  }
}

// In order, the first failure is that of index 3; every index below it ran,
// so however the threads are timed it is the one reported.
TEST(ParallelFor, RethrowsTheFailureOfTheLowestIndex) {
  for (int round = 0; round < 20; ++round) {
    try {
      ParallelFor(
          200,
          [](int32_t i) {
            if (i == 3 || i == 4 || i == 150) {
              if (i == 3) std::this_thread::yield();
              throw std::runtime_error("index " + std::to_string(i));
            }
          },
          3);
      FAIL() << "nothing thrown";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "index 3");
    }
  }
}

TEST(ParallelFor, RunsWorkInsideWorkOnTheCallingThread) {
  std::atomic<bool> inner_left_its_thread{false};
  ParallelFor(
      4,
      [&](int32_t) {
        const std::thread::id outer = std::this_thread::get_id();
        ParallelFor(
            4,
            [&](int32_t) {
              if (std::this_thread::get_id() != outer) inner_left_its_thread = true;
            },
            4);
      },
      2);
  EXPECT_FALSE(inner_left_its_thread);
}

// A ParallelFor whose caller takes every index before its helpers wake
// takes their tasks back; a helper taken back and given the next call's
// task, or a RunAlongside's side, which must run, runs that one. Thousands
// of short calls in a row, from two callers at once, each index once.
TEST(ParallelFor, ShortCallsInARowRunEveryIndexOnceAndEverySide) {
  SetThreadLimit(4);
  const auto calls = [](std::atomic<int64_t>& indices, std::atomic<int64_t>& sides) {
    for (int call = 0; call < 3000; ++call) {
      ParallelFor(1 + call % 5, [&](int32_t) { ++indices; });
      if (call % 7 == 0) RunAlongside([&] { ++sides; }, [] {});
    }
  };
  std::atomic<int64_t> indices{0}, sides{0}, other_indices{0}, other_sides{0};
  std::thread other([&] { calls(other_indices, other_sides); });
  calls(indices, sides);
  other.join();
  int64_t expected = 0;
  for (int call = 0; call < 3000; ++call) expected += 1 + call % 5;
  EXPECT_EQ(indices, expected);
  EXPECT_EQ(other_indices, expected);
  EXPECT_EQ(sides, (3000 + 6) / 7);
  EXPECT_EQ(other_sides, (3000 + 6) / 7);
  SetThreadLimit(AvailableCores());
}

// A scope caps the limit of its own thread only, nested scopes the least of
// them, and the limit is the process's again once they end.
TEST(ThreadLimitScope, CapsTheCallingThreadOnlyWhileItLives) {
  SetThreadLimit(4);
  {
    const ThreadLimitScope one(1);
    EXPECT_EQ(ThreadLimit(), 1);
    {
      const ThreadLimitScope three(3);
      EXPECT_EQ(ThreadLimit(), 1);
    }
    std::vector<std::thread::id> ran(16);
    ParallelFor(16, [&](int32_t i) { ran[i] = std::this_thread::get_id(); });
    for (const std::thread::id id : ran) EXPECT_EQ(id, std::this_thread::get_id());
    int32_t other_limit = 0;
    std::thread other([&] { other_limit = ThreadLimit(); });
    other.join();
    EXPECT_EQ(other_limit, 4);
  }
  EXPECT_EQ(ThreadLimit(), 4);
  {
    const ThreadLimitScope eight(8);
    EXPECT_EQ(ThreadLimit(), 4);
  }
  SetThreadLimit(AvailableCores());
}

TEST(RunAlongside, RunsSideOnAThreadOfItsOwnWhenTheLimitAllows) {
  const std::thread::id caller = std::this_thread::get_id();
  for (const int32_t limit : {1, 2}) {
    SetThreadLimit(limit);
    std::thread::id side_thread, main_thread, inside_side;
    bool main_saw_side_done = false;
    std::atomic<bool> side_done{false};
    RunAlongside(
        [&] {
          side_thread = std::this_thread::get_id();
          ParallelFor(4, [&](int32_t) {
            if (std::this_thread::get_id() != side_thread) inside_side = std::this_thread::get_id();
          });
          side_done = true;
        },
        [&] {
          main_thread = std::this_thread::get_id();
          main_saw_side_done = side_done;
        });
    EXPECT_EQ(main_thread, caller) << limit;
    EXPECT_EQ(inside_side, std::thread::id()) << "work inside side left its thread, limit " << limit;
    if (limit == 1) {
      EXPECT_EQ(side_thread, caller);
      EXPECT_TRUE(main_saw_side_done) << "one after the other, side comes first";
    } else {
      EXPECT_NE(side_thread, caller);
    }
  }
  SetThreadLimit(AvailableCores());
}

// As when they run one after the other, side first, a failure of side is
// the one reported, and main still runs to its end beside it.
TEST(RunAlongside, RethrowsSidesFailureBeforeMains) {
  SetThreadLimit(2);
  bool main_ended = false;
  try {
    RunAlongside([] { throw std::runtime_error("side"); },
                 [&] {
                   main_ended = true;
                   throw std::runtime_error("main");
                 });
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "side");
  }
  EXPECT_TRUE(main_ended);
  EXPECT_THROW(RunAlongside([] {}, [] { throw std::runtime_error("main"); }), std::runtime_error);
  SetThreadLimit(AvailableCores());
}

TEST(ThreadLimit, DefaultsToEveryCoreAndRefusesZero) {
  EXPECT_EQ(ThreadLimit(), AvailableCores());
  EXPECT_THROW(SetThreadLimit(0), std::invalid_argument);
  SetThreadLimit(1);
  EXPECT_EQ(ThreadLimit(), 1);
  SetThreadLimit(AvailableCores());
}

TEST(ParallelFor, TellsTheShareDoneInOrderEndingAtOne) {
  for (const int32_t threads : {1, 3}) {
    std::vector<double> told;
    ParallelFor(
        10, [](int32_t) {}, [&told](double fraction) { told.push_back(fraction); }, threads);
    ASSERT_EQ(told.size(), 10u) << threads << " threads";
    for (std::size_t k = 0; k < told.size(); ++k) EXPECT_DOUBLE_EQ(told[k], (k + 1) / 10.0);
  }
}

// Terms of very different sizes, so that any other order of the additions
// changes the last bits; wide enough for the partial sums to be added up in
// several pieces.
TEST(GroupedSum, GivesTheBitsOfTheGroupsAddedInOrderForAnyNumberOfThreads) {
  const int64_t count = 1000;
  const std::size_t width = 20000;
  const auto term = [](int64_t item, std::size_t e) {
    return (item % 7 == 0 ? 1e16 : 1.0) / static_cast<double>(item + 1 + static_cast<int64_t>(e));
  };
  const auto add = [&](int64_t from, int64_t to, std::vector<double>& sum) {
    for (int64_t item = from; item < to; ++item)
      for (std::size_t e = 0; e < sum.size(); ++e) sum[e] += term(item, e);
  };
  std::vector<double> expected(width, 0.0);
  for (int32_t group = 0; group < 16; ++group) {
    std::vector<double> partial(width, 0.0);
    add(count * group / 16, count * (group + 1) / 16, partial);
    for (std::size_t e = 0; e < width; ++e) expected[e] += partial[e];
  }
  for (const int32_t threads : {1, 2, 3, 8}) {
    const int32_t before = ThreadLimit();
    SetThreadLimit(threads);
    const std::vector<double> sum = GroupedSum<double>(count, 16, width, add);
    SetThreadLimit(before);
    for (std::size_t e = 0; e < width; ++e) {
      ASSERT_EQ(sum[e], expected[e]) << threads << " threads, element " << e;
    }
  }
}

// Two groups' finite sums whose total overflows, far into the elements: the
// fault of the adding up is told on the caller's thread on any number of
// threads.
TEST(GroupedSum, TellsAnOverflowOfThePartialSumsAddedUp) {
  const std::size_t width = 30000;
  const auto add = [](int64_t, int64_t, std::vector<double>& sum) { sum[25000] = 1.5e308; };
  for (const int32_t threads : {1, 3}) {
    const int32_t before = ThreadLimit();
    SetThreadLimit(threads);
    try {
      (void)GroupedSum<double>(2, 2, width, add);
      ADD_FAILURE() << threads << " threads: no fault";
    } catch (const FloatingPointFault& fault) {
      EXPECT_EQ(fault.kind(), FloatingPointFaultKind::kOverflow) << threads << " threads";
    }
    SetThreadLimit(before);
  }
}

}  // namespace
}  // namespace arflow
