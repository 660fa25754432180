#pragma once

// The samples of "-": standard input, copied once into a temporary file so
// that it can be counted and then read, as a named file is.

#include <string>

namespace arflow {

class StandardInputCopy {
 public:
  // Copies the whole of standard input; error() tells when that failed.
  StandardInputCopy();
  // Removes the copy.
  ~StandardInputCopy();
  StandardInputCopy(const StandardInputCopy&) = delete;
  StandardInputCopy& operator=(const StandardInputCopy&) = delete;

  const std::string& path() const { return path_; }
  // Empty, or why standard input could not be copied.
  const std::string& error() const { return error_; }

 private:
  std::string path_;
  std::string error_;
};

}  // namespace arflow
