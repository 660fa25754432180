#include "toolkit/child_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

#include "tests/scratch_folder.h"

namespace arflow {
namespace {

using namespace std::chrono_literals;

// A reader of a made-up recording of three channels, whose value at sample
// i of channel k is i + k / 8, all exact in double; it raises the signal
// when it reads, if one is given.
class StandInReader : public RecordingReader {
 public:
  explicit StandInReader(int signal_when_read = 0) : signal_(signal_when_read) {
    header_.format = "stand-in";
    for (const char* name : {"Fz", "Cz", "Pz"}) header_.channels.push_back({name, 512.0, 1000, "µV"});
    header_.events = {{10, 0, "Stimulus/S  1"}, {400, 25, "Comment/a, b"}};
  }
  const RecordingHeader& header() const override { return header_; }
  void Read(const RecordingSelection& selection, Matrix& X) override {
    if (signal_ != 0) std::raise(signal_);
    if (selection.first == 999) throw RecordingError("sample 1000: not a finite number");
    Create1(static_cast<int32_t>(selection.count), static_cast<int32_t>(selection.channels.size()), X);
    for (int32_t i = 1; i <= X.NR; ++i) {
      for (int32_t j = 1; j <= X.NC; ++j) X[i][j] = static_cast<double>(selection.first + i - 1) + selection.channels[j - 1] / 8.0;
    }
  }

 private:
  int signal_;
  RecordingHeader header_;
};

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
  const auto reader = OpenInChildProcess("any", "stand-in", [](const std::string&) {
    return std::make_unique<StandInReader>();
  });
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
  const auto reader = OpenInChildProcess("any", "stand-in", [](const std::string&) {
    return std::make_unique<StandInReader>();
  });
  Matrix x;
  try {
    reader->Read({{0}, 999, 1}, x);
    ADD_FAILURE() << "read without a refusal";
  } catch (const ReaderFailure&) {
    ADD_FAILURE() << "a refusal became a failure";
  } catch (const RecordingError& error) {
    EXPECT_STREQ(error.what(), "sample 1000: not a finite number");
  }
  EXPECT_THROW(OpenInChildProcess("x.gdf", "GDF",
                                  [](const std::string& path) -> std::unique_ptr<RecordingReader> {
                                    throw RecordingError(path + " is no recording");
                                  }),
               RecordingError);
}

TEST(ChildReader, TurnsACrashOrAHangIntoAFailureThatNamesTheReader) {
  struct Case {
    const char* name;
    ReaderOpener open;
    std::string failure;
  };
  const Case cases[] = {
      {"division by zero while opening",
       [](const std::string&) -> std::unique_ptr<RecordingReader> {
         std::raise(SIGFPE);
         return nullptr;
       },
       "the GDF reader failed (signal 8)"},
      {"segmentation fault while opening",
       [](const std::string&) -> std::unique_ptr<RecordingReader> {
         std::raise(SIGSEGV);
         return nullptr;
       },
       "the GDF reader failed (signal 11)"},
      {"an exit", [](const std::string&) -> std::unique_ptr<RecordingReader> { ::_exit(3); },
       "the GDF reader failed (exit status 3)"},
      {"a hang",
       [](const std::string&) -> std::unique_ptr<RecordingReader> {
         std::this_thread::sleep_for(10s);
         return nullptr;
       },
       "the GDF reader gave no answer in 0.3 s and was stopped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FailureOf([&] { OpenInChildProcess("x.gdf", "GDF", c.open, 300ms); }), c.failure);
  }
}

TEST(ChildReader, ACrashWhileReadingFailsThatReadAndEveryLaterOne) {
  const int files = testing_files::OpenFileCount();
  for (int signal : {SIGFPE, SIGSEGV}) {
    SCOPED_TRACE(signal);
    const auto reader = OpenInChildProcess("x.gdf", "GDF", [signal](const std::string&) {
      return std::make_unique<StandInReader>(signal);
    });
    const std::string failure = "the GDF reader failed (signal " + std::to_string(signal) + ")";
    Matrix x;
    EXPECT_EQ(FailureOf([&] { reader->Read({{0, 1}, 0, 10}, x); }), failure);
    EXPECT_EQ(FailureOf([&] { reader->Read({{0, 1}, 0, 10}, x); }), failure);
    Destroy1(x);
  }
  EXPECT_EQ(testing_files::OpenFileCount(), files);
}

}  // namespace
}  // namespace arflow
