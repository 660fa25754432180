#pragma once

// NAME-iCoh-threshold.txt and NAME-gPDC-threshold.txt: the null threshold of
// each measure at every pair and frequency, in exactly the format of the
// measure's own table (the header, one line per frequency, zero at frequency
// zero and on the diagonal), so that every reader of the tables reads them.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/significance/significance.h"

namespace arflow {

inline constexpr std::string_view kICohThresholdSuffix = "-iCoh-threshold.txt";
inline constexpr std::string_view kGPDCThresholdSuffix = "-gPDC-threshold.txt";

// The thresholds of both measures, in the layout of Significance: element
// (t * NV + i) * NV + j at frequency index t = 0..F-1.
struct ThresholdTables {
  int32_t series = 0;
  int32_t frequencies = 0;
  const std::vector<double>& icoh;
  const std::vector<double>& gpdc;
};

ThresholdTables ThresholdsOf(const Significance& significance);

// Writes both tables next to SaveFN, its extension replaced, and hands each
// path to `written` once the file is closed. Throws FileError.
void WriteThresholdTables(const std::string& SaveFN, const ThresholdTables& thresholds,
                          const std::function<void(const std::string& path)>& written);

}  // namespace arflow
