/*
 * Finds the arflow-reader program and opens a recording in it as a child process, through BioSig
 * or EEGLAB; the two openers differ only in the argument they pass, the reader's name and the time
 * limit.
 */
#include "toolkit/reader_program.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace arflow {

std::string ReaderProgramPath() {
  std::error_code error;
  // /proc/self/exe names the running program; the first parent_path gives its directory, the
  // second that directory's parent.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path installed =
        program.parent_path().parent_path() / ARFLOW_READER_INSTALL_DIR / "arflow-reader";
    if (::access(installed.c_str(), X_OK) == 0) return installed.string();
  }
  return ARFLOW_READER_BUILD_PATH;
}

std::unique_ptr<RecordingReader> OpenBiosig(const std::string& path, const std::string& reader_name) {
  return OpenInChildProcess({ReaderProgramPath(), {kBiosigReaderArgument, path}, reader_name});
}

std::unique_ptr<RecordingReader> OpenEeglab(const std::string& path, std::chrono::milliseconds time_limit) {
  return OpenInChildProcess({ReaderProgramPath(), {kEeglabReaderArgument, path}, "EEGLAB"}, time_limit);
}

}  // namespace arflow
