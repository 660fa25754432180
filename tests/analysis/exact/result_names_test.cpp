/*
 * Checks on a table of paths that ReplaceExtension drops the file name's last extension and
 * appends the given suffix, which carries its own extension.
 */
#include "analysis/exact/result_names.h"

#include <gtest/gtest.h>

namespace arflow {
namespace {

TEST(ReplaceExtension, NamesTheResultFilesFromTheSamplePath) {
  struct Case {
    const char* path;
    std::string_view suffix;
    const char* name;
  };
  // Only a dot in the final component counts. Dots in folder names under either separator are
  // kept, and a colon ends the folder part like a separator. A name that is only an extension
  // leaves an empty stem, and a trailing separator gives an empty name.
  const Case cases[] = {
      {"data.txt", kModelFileSuffix, "data-Noisevar-ARcoeff.txt"},
      {"data.txt", kICohTableSuffix, "data-iCoh.txt"},
      {"data.txt", kGPDCTableSuffix, "data-gPDC.txt"},
      {"data", kICohTableSuffix, "data-iCoh.txt"},
      {"C:\\data\\subj1.txt", kModelFileSuffix, "C:\\data\\subj1-Noisevar-ARcoeff.txt"},
      {"C:\\data.v2\\subj1", kICohTableSuffix, "C:\\data.v2\\subj1-iCoh.txt"},
      {"C:\\data\\run.1.txt", kICohTableSuffix, "C:\\data\\run.1-iCoh.txt"},
      {"C:\\d\\.samples", kICohTableSuffix, "C:\\d\\-iCoh.txt"},
      {"/home/u/data.v2/subj1", kGPDCTableSuffix, "/home/u/data.v2/subj1-gPDC.txt"},
      {"/home/u/.samples", kGPDCTableSuffix, "/home/u/-gPDC.txt"},
      {"c:subj.1", kICohTableSuffix, "c:subj-iCoh.txt"},
      {"a.b:c", kICohTableSuffix, "a.b:c-iCoh.txt"},
      {"SUBJ.TXT", kICohTableSuffix, "SUBJ-iCoh.txt"},
      {"dir/", kICohTableSuffix, "dir/-iCoh.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceExtension(c.path, c.suffix), c.name) << c.path;
}

}  // namespace
}  // namespace arflow
