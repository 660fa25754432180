#pragma once

// Reading an iCoh or gPDC table back from its file, as the table writer wrote
// it: a header of NV squared pair labels "[a>b]", then one line of value fields
// per frequency index, every line ended by CR LF.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "toolkit/real.h"

namespace arflow {

struct ConnectivityTable {
  int32_t NV = 0;        // series
  int32_t NumLines = 0;  // data lines, frequency indices 1 to NumLines

  // Pair-major: the spectrum of each ordered pair is contiguous, so a panel
  // reads its curve without striding through the lines.
  std::vector<real> values;

  // The measure of the influence of series `from` on series `to` at frequency
  // indices 1 to NumLines, read from the column under the label "[from>to]".
  std::span<const real> Spectrum(int32_t from, int32_t to) const {
    return {values.data() + (static_cast<std::size_t>(from - 1) * NV + (to - 1)) * NumLines,
            static_cast<std::size_t>(NumLines)};
  }
  real Value(int32_t T, int32_t from, int32_t to) const { return Spectrum(from, to)[T - 1]; }
};

// The frequency of index T, 1-based, in cycles per sample, of a table with
// `numLines` data lines: (T-1)/NFreqs with NFreqs = 2 numLines, so that index 1
// is zero and the last line one step below the Nyquist frequency.
real FrequencyOfIndex(int32_t T, int32_t numLines);

// Reads the table at `path`. Accepts exactly what the table writer writes and
// throws ResultFileError on anything else, naming the line and the column: a
// header that isn't the NV squared labels in order, each right-aligned in 16
// characters; a data line with a missing, extra or malformed value; a line
// that doesn't end with CR LF. A header with no data line gives NumLines 0.
ConnectivityTable ReadConnectivityTable(const std::string& path);

}  // namespace arflow
