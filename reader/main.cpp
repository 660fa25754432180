// arflow-reader: reads one recording for arflow's programs, which start it
// (toolkit/child_reader.h), in a process of its own, through a reader that
// may not survive every file: "biosig PATH" or "eeglab PATH".

#include <cstdio>
#include <string>

#include "toolkit/biosig_reader.h"
#include "toolkit/eeglab_reader.h"
#include "toolkit/reader_program.h"
#include "toolkit/reader_service.h"

#if defined(__SANITIZE_ADDRESS__)
#define ARFLOW_READER_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARFLOW_READER_UNDER_ASAN 1
#endif
#endif

#ifdef ARFLOW_READER_UNDER_ASAN
// In a sanitized build, an allocation beyond the reader's memory limit
// (eeglab_reader.h) gives the reader a null pointer, which it refuses the
// file for, as in a release build, rather than the sanitizer's abort.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

int main(int argc, char** argv) {
  const std::string reader = argc > 1 ? argv[1] : "";
  if (reader == arflow::kBiosigReaderArgument && argc == 3) {
    const std::string path = argv[2];
    return arflow::ServeReader([&path] { return arflow::OpenBiosigInThisProcess(path); });
  }
  if (reader == arflow::kEeglabReaderArgument && argc == 3) {
    const std::string path = argv[2];
    return arflow::ServeReader([&path] { return arflow::OpenEeglabInThisProcess(path); });
  }
  std::fprintf(stderr, "arflow-reader is started by arflow's programs, as: arflow-reader biosig PATH, "
                       "or arflow-reader eeglab PATH\n");
  return 2;
}
