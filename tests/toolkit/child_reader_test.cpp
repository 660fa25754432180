/*
 * Tests OpenInChildProcess with the program at ARFLOW_STAND_IN_READER, whose first argument picks
 * what it does: serve a fixed recording, refuse, die of a signal while opening or reading, exit
 * with a status, or hang. FailureOf runs one call and reduces the outcome to a single string. A
 * ReaderFailure gives its message, a RecordingError a prefixed one, and a normal return "no
 * failure". The tests need the header and samples to cross the process boundary intact, and the
 * reader's refusals to stay RecordingErrors. Crashes, exits and hangs must become ReaderFailures
 * naming the reader, a crashed reader must leave no file descriptors open, and starting must work
 * while other threads allocate.
 */
#include "toolkit/child_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/scratch_folder.h"

namespace arflow {
namespace {

using namespace std::chrono_literals;

// The stand-in reader program (stand_in_reader.cpp), asked to behave as
// the arguments say.
std::unique_ptr<RecordingReader> OpenStandIn(std::vector<std::string> arguments,
                                             std::chrono::milliseconds time_limit = kChildReaderTimeLimit) {
  // The last field, "GDF", is the reader's name as the failure messages give it.
  return OpenInChildProcess({ARFLOW_STAND_IN_READER, std::move(arguments), "GDF"}, time_limit);
}

// ReaderFailure is caught before RecordingError, so a failure of the child is never reported as a
// refusal.
std::string FailureOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const ReaderFailure& failure) {
    return failure.what();
  } catch (const RecordingError& error) {
    return std::string("a refusal, not a failure: ") + error.what();
  }
  return "no failure";
}

TEST(ChildReader, SendsTheHeaderEventsAndTheSamplesOfEachSelection) {
  const auto reader = OpenStandIn({"serve"});
  const RecordingHeader& header = reader->header();
  EXPECT_EQ(header.format, "stand-in");
  ASSERT_EQ(header.channels.size(), 3u);
  EXPECT_EQ(header.channels[2].name, "Pz");
  EXPECT_EQ(header.channels[2].rate_hz, 512.0);
  EXPECT_EQ(header.channels[2].samples, 1000);
  EXPECT_EQ(header.channels[2].unit, "µV");
  ASSERT_EQ(header.events.size(), 2u);
  EXPECT_EQ(header.events[1].onset, 400);
  EXPECT_EQ(header.events[1].duration, 25);
  EXPECT_EQ(header.events[1].description, "Comment/a, b");
  // The same reader answers two reads whose windows are one sample apart. Channel 2 holds n + 0.25
  // at sample n and channel 0 holds n, so x[300][2] is sample 100 + pass + 299.
  for (int pass = 0; pass < 2; ++pass) {
    Matrix x;
    reader->Read({{2, 0}, 100 + pass, 300}, x);
    ASSERT_EQ(x.NR, 300);
    ASSERT_EQ(x.NC, 2);
    EXPECT_EQ(x[1][1], 100 + pass + 0.25);
    EXPECT_EQ(x[300][2], 399 + pass);
    Destroy1(x);
  }
}

TEST(ChildReader, PassesOnTheReadersRefusals) {
  const auto reader = OpenStandIn({"serve"});
  Matrix x;
  try {
    // Sample 999 is the last of 1000; the refusal, counted from 1 as "sample 1000", must arrive as
    // a RecordingError.
    reader->Read({{0}, 999, 1}, x);
    ADD_FAILURE() << "read without a refusal";
  } catch (const ReaderFailure&) {
    ADD_FAILURE() << "a refusal became a failure";
  } catch (const RecordingError& error) {
    EXPECT_STREQ(error.what(), "sample 1000: not a finite number");
  }
  EXPECT_EQ(FailureOf([] { OpenStandIn({"refuse", "x.gdf"}); }), "a refusal, not a failure: x.gdf is no recording");
}

TEST(ChildReader, TurnsACrashOrAHangIntoAFailureThatNamesTheReader) {
  struct Case {
    std::vector<std::string> arguments;
    std::string failure;
  };
  const Case cases[] = {
      {{"signal-open", std::to_string(SIGFPE)}, "the GDF reader failed (signal 8)"},
      {{"signal-open", std::to_string(SIGSEGV)}, "the GDF reader failed (signal 11)"},
      {{"exit", "3"}, "the GDF reader failed (exit status 3)"},
      {{"hang"}, "the GDF reader gave no answer in 0.3 s and was stopped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    EXPECT_EQ(FailureOf([&] { OpenStandIn(c.arguments, 300ms); }), c.failure);
  }
}

// The open-descriptor count taken before both crashes must be the same once both readers are gone.
TEST(ChildReader, ACrashWhileReadingFailsThatReadAndEveryLaterOne) {
  const int files = testing_files::OpenFileCount();
  for (int signal : {SIGFPE, SIGSEGV}) {
    SCOPED_TRACE(signal);
    const auto reader = OpenStandIn({"signal-read", std::to_string(signal)});
    const std::string failure = "the GDF reader failed (signal " + std::to_string(signal) + ")";
    Matrix x;
    EXPECT_EQ(FailureOf([&] { reader->Read({{0, 1}, 0, 10}, x); }), failure);
    // A second read after the crash repeats the same failure instead of asking a dead child.
    EXPECT_EQ(FailureOf([&] { reader->Read({{0, 1}, 0, 10}, x); }), failure);
    Destroy1(x);
  }
  EXPECT_EQ(testing_files::OpenFileCount(), files);
}

TEST(ChildReader, AProgramThatIsntThereIsRefusedByItsPath) {
  try {
    OpenInChildProcess({"/nonexistent/arflow-reader", {"serve"}, "GDF"});
    ADD_FAILURE() << "started";
  } catch (const ReaderFailure&) {
    ADD_FAILURE() << "a failure, not a refusal";
  } catch (const RecordingError& error) {
    EXPECT_STREQ(error.what(), "can't start the GDF reader /nonexistent/arflow-reader: No such file or directory; "
                               "install arflow again");
  }
}

// A reader forked without exec from a process whose other threads allocate
// can inherit the allocator's lock held and never answer (seen under the
// sanitizers' allocator in the window, where the event loop allocates as a
// reader starts). Each of these readers must answer at once.
TEST(ChildReader, StartsWhileOtherThreadsAllocate) {
  std::atomic<bool> done{false};
  std::vector<std::thread> allocators;
  for (int k = 0; k < 4; ++k) {
    allocators.emplace_back([&done] {
      while (!done.load(std::memory_order_relaxed)) {
        std::vector<std::unique_ptr<std::string>> held;
        for (int n = 0; n < 64; ++n) held.push_back(std::make_unique<std::string>(100 + n, 'x'));
      }
    });
  }
  for (int start = 0; start < 30; ++start) {
    SCOPED_TRACE(start);
    EXPECT_EQ(FailureOf([] {
                const auto reader = OpenStandIn({"serve"}, 20s);
                Matrix x;
                reader->Read({{1}, 0, 5}, x);
                Destroy1(x);
              }),
              "no failure");
  }
  // Stops the allocating loops, then joins the threads before the test ends.
  done = true;
  for (std::thread& allocator : allocators) allocator.join();
}

}  // namespace
}  // namespace arflow
