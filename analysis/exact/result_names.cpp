/*
 * Builds result file names from the sample path.
 */
#include "analysis/exact/result_names.h"

namespace arflow {

std::string ReplaceExtension(std::string_view path, std::string_view suffix) {
  // With "C:\d.x\run", the last of ".\/:" is "\", so nothing is cut; "run.txt" becomes "run" plus
  // the suffix.
  const std::size_t last = path.find_last_of(".\\/:");
  if (last != std::string_view::npos && path[last] == '.') path = path.substr(0, last);
  std::string name(path);
  name += suffix;
  return name;
}

std::string ResultBase(const std::string& outdir, const std::string& file) {
  // With no output folder, the result names sit beside the sample file.
  if (outdir.empty()) return file;
  const std::size_t separator = file.find_last_of("\\/:");
  const std::string name = separator == std::string::npos ? file : file.substr(separator + 1);
  return outdir.ends_with('/') ? outdir + name : outdir + "/" + name;
}

}  // namespace arflow
