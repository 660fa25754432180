#pragma once

// The names of the pictures of --plot, beside the sample's other results;
// without Qt, so that the command line names them without loading it.

#include <string_view>

namespace arflow {

inline constexpr std::string_view kICohPictureSuffix = "-iCoh.png";
inline constexpr std::string_view kGPDCPictureSuffix = "-gPDC.png";

}  // namespace arflow
