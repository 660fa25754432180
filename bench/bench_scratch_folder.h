#pragma once

// A folder of the temporary folder (TMPDIR) for the files a benchmark
// writes, removed with everything in it at the end of the run.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace arflow {

class BenchScratchFolder {
 public:
  BenchScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "arflow-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  BenchScratchFolder(const BenchScratchFolder&) = delete;
  BenchScratchFolder& operator=(const BenchScratchFolder&) = delete;
  ~BenchScratchFolder() { std::filesystem::remove_all(path_); }

  std::string Path(const std::string& name) const { return (path_ / name).string(); }

  // The one folder of the whole run.
  static BenchScratchFolder& Get() {
    static BenchScratchFolder folder;
    return folder;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace arflow
