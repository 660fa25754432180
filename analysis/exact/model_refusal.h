#pragma once

#include <stdexcept>
#include <string>

namespace arflow {

// A run that these samples can't support: the model can't be estimated, so
// the run ends with a message to the user rather than with results that
// claim otherwise. what() is the whole message.
class ModelRefusal : public std::runtime_error {
 public:
  explicit ModelRefusal(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace arflow
