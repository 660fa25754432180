#pragma once

// The names of the three result files, made from the path of the sample file.

#include <string>
#include <string_view>

namespace arflow {

inline constexpr std::string_view kModelFileSuffix = "-Noisevar-ARcoeff.txt";
inline constexpr std::string_view kICohTableSuffix = "-iCoh.txt";
inline constexpr std::string_view kGPDCTableSuffix = "-gPDC.txt";

// The path with its extension replaced by suffix. The extension starts at the
// last "." after the last "\", "/" or ":"; all three end the search on every
// platform, so the names are the same wherever the file was analysed. A path
// without an extension keeps its whole name.
std::string ReplaceExtension(std::string_view path, std::string_view suffix);

// The sample path from which the result names are made: the file itself, or,
// with an output folder, its name in that folder. The name starts after the
// last "\", "/" or ":", as the result names do.
std::string ResultBase(const std::string& outdir, const std::string& file);

}  // namespace arflow
