#pragma once

#include <string>

namespace arflow {

// True when something other than a folder stands at path (following links).
bool FileExists(const std::string& path);

}  // namespace arflow
