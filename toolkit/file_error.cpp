/*
 * For example, ("create", "out.txt", EACCES) yields: can't create "out.txt": Permission denied.
 */
#include "toolkit/file_error.h"

#include <system_error>

namespace arflow {

std::string FileProblem(std::string_view action, std::string_view path, int error_number) {
  std::string message = "can't ";
  message += action;
  message += " \"";
  message += path;
  message += "\": ";
  message += std::generic_category().message(error_number);
  return message;
}

}  // namespace arflow
