#include "analysis/exact/result_names.h"

namespace arflow {

std::string ReplaceExtension(std::string_view path, std::string_view suffix) {
  const std::size_t last = path.find_last_of(".\\/:");
  if (last != std::string_view::npos && path[last] == '.') path = path.substr(0, last);
  std::string name(path);
  name += suffix;
  return name;
}

}  // namespace arflow
