/*
 * Copies all of standard input, 1 MiB per read, into a mkstemp file in the temporary folder, so
 * that later code can open it by path. Failures are kept in error_, not thrown. The path is kept
 * even after a failure, so the destructor still unlinks a partial copy.
 */
#include "cli/standard_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace arflow {

StandardInputCopy::StandardInputCopy() {
  std::string name = (std::filesystem::temp_directory_path() / "arflow-stdin-XXXXXX").string();
  const int copy = ::mkstemp(name.data());
  if (copy < 0) {
    error_ = std::string("can't make a temporary copy of the standard input: ") + std::strerror(errno);
    return;
  }
  path_ = name;
  std::vector<char> buffer(std::size_t{1} << 20);
  for (;;) {
    // A read of 0 is the end of input; a read interrupted by a signal is retried.
    const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      error_ = std::string("can't read the standard input: ") + std::strerror(errno);
      break;
    }
    // write may take fewer bytes than asked, so the loop runs until the whole chunk is written.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(copy, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        error_ = std::string("can't copy the standard input to \"") + path_ + "\": " + std::strerror(errno);
        break;
      }
      done += put;
    }
    if (!error_.empty()) break;
  }
  // A close error is kept only when nothing failed before it, so the first cause is the one told.
  if (::close(copy) != 0 && error_.empty()) {
    error_ = std::string("can't copy the standard input to \"") + path_ + "\": " + std::strerror(errno);
  }
}

StandardInputCopy::~StandardInputCopy() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

}  // namespace arflow
