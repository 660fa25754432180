#include "cli/spectra_outputs.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "analysis/exact/result_names.h"
#include "analysis/results/result_set.h"
#include "cli/plot_module.h"
#include "plot/picture_names.h"

namespace arflow {

bool CanPlot() { return ARFLOW_CLI_PLOT; }

namespace {

#if ARFLOW_CLI_PLOT
// The drawing library, loaded the first time a run draws: from beside the
// program, as it stands in the build, or else from where it is installed
// beside bin/, whatever the prefix.
WriteGridPicturesFunction LoadWriteGridPictures() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  std::string tried;
  const std::filesystem::path folders[] = {program.parent_path(),
                                           program.parent_path().parent_path() / ARFLOW_PLOT_MODULE_DIR};
  for (const std::filesystem::path& folder : folders) {
    if (folder.empty()) continue;
    const std::string path = (folder / kPlotModuleFile).string();
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      tried += std::string(tried.empty() ? "" : "; ") + ::dlerror();
      continue;
    }
    if (void* symbol = ::dlsym(library, kWriteGridPicturesSymbol)) {
      return reinterpret_cast<WriteGridPicturesFunction>(symbol);
    }
    tried += std::string(tried.empty() ? "" : "; ") + path + ": no " + kWriteGridPicturesSymbol;
  }
  throw std::runtime_error("can't load the drawing library " + std::string(kPlotModuleFile) + ": " + tried);
}
#endif

}  // namespace

void WritePictures(const std::string& base, const ModelRecord& record,
                   const std::function<void(const std::string& path)>& written) {
#if ARFLOW_CLI_PLOT
  const std::string icoh = ReplaceExtension(base, kICohPictureSuffix);
  const std::string gpdc = ReplaceExtension(base, kGPDCPictureSuffix);
  // The record beside the tables is not yet this run's: it is written last.
  ResultSet results = LoadResultsOfSample(base);
  results.record = record;
  results.recordMissing.clear();
  static const WriteGridPicturesFunction write_grid_pictures = LoadWriteGridPictures();
  write_grid_pictures(results, icoh, gpdc);
  written(icoh);
  written(gpdc);
#else
  (void)base;
  (void)record;
  (void)written;
  throw std::logic_error("this arflow-cli was built without Qt and can't draw");
#endif
}

}  // namespace arflow
