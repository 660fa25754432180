#pragma once

// The fault of a result file that cannot be created, written or closed. Its
// message names the file and the system's reason, for example
//   can't create "results/subj1-iCoh.txt": Permission denied

#include <stdexcept>
#include <string>
#include <string_view>

namespace arflow {

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "can't <action> "<path>": <the system's text for error_number>", the form
// of every message about a file that the system refused.
std::string FileProblem(std::string_view action, std::string_view path, int error_number);

}  // namespace arflow
