// A reader program for the tests of child_reader.h: it serves a made-up
// recording of three channels, whose value at sample i of channel k is
// i + k / 8 (all exact in double), or misbehaves as its arguments ask:
//   serve | refuse PATH | signal-open N | signal-read N | exit N | hang

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "toolkit/reader_service.h"

namespace {

class StandInReader : public arflow::RecordingReader {
 public:
  explicit StandInReader(int signal_when_read) : signal_(signal_when_read) {
    header_.format = "stand-in";
    for (const char* name : {"Fz", "Cz", "Pz"}) header_.channels.push_back({name, 512.0, 1000, "µV"});
    header_.events = {{10, 0, "Stimulus/S  1"}, {400, 25, "Comment/a, b"}};
  }
  const arflow::RecordingHeader& header() const override { return header_; }
  void Read(const arflow::RecordingSelection& selection, arflow::Matrix& X) override {
    if (signal_ != 0) std::raise(signal_);
    if (selection.first == 999) throw arflow::RecordingError("sample 1000: not a finite number");
    arflow::Create1(static_cast<int32_t>(selection.count), static_cast<int32_t>(selection.channels.size()), X);
    for (int32_t i = 1; i <= X.NR; ++i) {
      for (int32_t j = 1; j <= X.NC; ++j) {
        X[i][j] = static_cast<double>(selection.first + i - 1) + selection.channels[j - 1] / 8.0;
      }
    }
  }

 private:
  int signal_;
  arflow::RecordingHeader header_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const std::string argument = argc > 2 ? argv[2] : "";
  const int number = std::atoi(argument.c_str());
  return arflow::ServeReader([&]() -> std::unique_ptr<arflow::RecordingReader> {
    if (mode == "refuse") throw arflow::RecordingError(argument + " is no recording");
    if (mode == "signal-open") std::raise(number);
    if (mode == "exit") ::_exit(number);
    if (mode == "hang") std::this_thread::sleep_for(std::chrono::seconds(10));
    return std::make_unique<StandInReader>(mode == "signal-read" ? number : 0);
  });
}
