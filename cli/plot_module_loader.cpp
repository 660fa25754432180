/*
 * Finds the drawing library beside the executable, or else under ARFLOW_PLOT_MODULE_DIR next to
 * the executable's parent folder, and resolves both entry points by name. A successful load is
 * kept in a function-local static, so the search runs at most once. Each folder's failure is
 * gathered into one runtime_error message. A build without ARFLOW_CLI_PLOT throws logic_error on
 * every call.
 */
#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "cli/plot_module.h"

namespace arflow {

#if ARFLOW_CLI_PLOT

namespace {

PlotModule Load() {
  std::error_code error;
  // When the link can't be read, program is empty, and so is its parent; the first folder is then
  // skipped.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path folders[] = {program.parent_path(),
                                           program.parent_path().parent_path() / ARFLOW_PLOT_MODULE_DIR};
  std::string tried;
  for (const std::filesystem::path& folder : folders) {
    if (folder.empty()) continue;
    const std::string path = (folder / kPlotModuleFile).string();
    // RTLD_NOW resolves all the library's symbols at load, so a missing dependency fails here, not
    // in the middle of a drawing.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      tried += std::string(tried.empty() ? "" : "; ") + ::dlerror();
      continue;
    }
    void* write = ::dlsym(library, kWriteGridPicturesSymbol);
    void* draw = ::dlsym(library, kDrawWindowPicturesSymbol);
    if (write != nullptr && draw != nullptr) {
      return {reinterpret_cast<WriteGridPicturesFunction>(write), reinterpret_cast<DrawWindowPicturesFunction>(draw)};
    }
    tried += std::string(tried.empty() ? "" : "; ") + path + ": not arflow-cli's drawing library";
  }
  throw std::runtime_error("can't load the drawing library " + std::string(kPlotModuleFile) + ": " + tried);
}

}  // namespace

const PlotModule& LoadPlotModule() {
  // If Load throws, the static stays unset and the next call searches again.
  static const PlotModule module = Load();
  return module;
}

#else

const PlotModule& LoadPlotModule() { throw std::logic_error("this arflow-cli was built without Qt and can't draw"); }

#endif

}  // namespace arflow
