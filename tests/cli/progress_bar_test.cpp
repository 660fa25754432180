#include "cli/progress_bar.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "cli/file_analysis.h"
#include "tests/scratch_folder.h"

namespace arflow {
namespace {

// An ostream onto a C stream, so that the bar and the paths share one terminal.
class FileBuffer : public std::streambuf {
 public:
  explicit FileBuffer(std::FILE* file) : file_(file) {}

 protected:
  int overflow(int c) override { return c == traits_type::eof() ? 0 : std::fputc(c, file_); }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<std::size_t>(n), file_));
  }
  int sync() override { return std::fflush(file_); }

 private:
  std::FILE* file_;
};

// What the terminal shows on each line: the text after the last carriage
// return, without the code that clears the rest of the line.
std::vector<std::string> ShownLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::istringstream in(bytes);
  for (std::string line; std::getline(in, line);) {
    if (const std::size_t cr = line.rfind('\r'); cr != std::string::npos) line.erase(0, cr + 1);
    if (line.starts_with("\033[K")) line.erase(0, 3);
    lines.push_back(line);
  }
  return lines;
}

TEST(ProgressBar, IsClearedBeforeEachPathOnTheSameTerminal) {
  int controller = -1, terminal = -1;
  ASSERT_EQ(::openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
  termios modes{};
  ::tcgetattr(terminal, &modes);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // the bytes as written, no CR added
  ::tcsetattr(terminal, TCSANOW, &modes);
  std::FILE* screen = ::fdopen(terminal, "w");
  ASSERT_NE(screen, nullptr);

  testing_files::ScratchFolder folder;
  std::string samples;
  for (int t = 0; t < 400; ++t) samples += std::to_string(t % 13) + " " + std::to_string(t * 7 % 17) + "\n";
  const std::string file = folder.Write("pair.txt", samples);
  CliOptions options;
  options.order = "2";
  {
    FileBuffer buffer(screen);
    std::ostream out(&buffer);
    std::ostringstream err;
    ProgressBar bar(screen, std::chrono::milliseconds(0));
    ASSERT_TRUE(AnalyseFile(options, file, out, err, bar)) << err.str();
  }
  std::fclose(screen);

  std::string bytes;
  ::fcntl(controller, F_SETFL, O_NONBLOCK);
  char chunk[4096];
  for (ssize_t got; (got = ::read(controller, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<std::size_t>(got));
  ::close(controller);

  EXPECT_NE(bytes.find("%"), std::string::npos) << "the bar was drawn";
  std::vector<std::string> lines = ShownLines(bytes);
  // After the last path the bar came back and was cleared at the end.
  if (!bytes.ends_with('\n')) {
    EXPECT_EQ(lines.back(), "") << "the bar is left on the screen";
    lines.pop_back();
  }
  ASSERT_EQ(lines.size(), 3u) << bytes;
  EXPECT_EQ(lines[0], folder.Path("pair-Noisevar-ARcoeff.txt"));
  EXPECT_EQ(lines[1], folder.Path("pair-iCoh.txt"));
  EXPECT_EQ(lines[2], folder.Path("pair-gPDC.txt"));
}

}  // namespace
}  // namespace arflow
