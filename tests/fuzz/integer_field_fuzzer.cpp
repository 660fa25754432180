// Fuzzes the integer rule of the run parameter fields with arbitrary text.
//
// Beyond not crashing, an accepted text must stay accepted, with the same
// value, with blanks put in front of it, and must be refused with anything
// put after it; and the decimal form of the value must read back as the value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "prepare/integer_field.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<int32_t> value = arflow::ParseIntegerField(text);
  if (!value) return 0;

  Require(text.size() <= 255);
  if (text.size() < 255) {
    Require(arflow::ParseIntegerField(" " + text) == value);
    Require(arflow::ParseIntegerField("\t" + text) == value);
    Require(!arflow::ParseIntegerField(text + " "));
    Require(!arflow::ParseIntegerField(text + "g"));
  }
  Require(arflow::ParseIntegerField(std::to_string(*value)) == value);
  return 0;
}
