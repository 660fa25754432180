/*
 * Says whether a path names something that exists and is not a folder; any error while reading the
 * path's status counts as absent.
 */
#include "prepare/file_exists.h"

#include <filesystem>
#include <system_error>

namespace arflow {

bool FileExists(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace arflow
