/*
 * Writes the iCoh and gPDC spectra of one run as a single CSV table: a header, then one row for
 * each ordered pair of distinct series and each frequency line, with the two measures side by
 * side. Both tables must have the same series and line counts. Numbers go through to_chars, so
 * they read back exactly, and NaN and infinities are spelled out. Rows end in CR LF.
 */
#include "analysis/spectra_csv.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace arflow {

namespace {

// Without a precision argument, to_chars writes the shortest text that parses back to the same
// value.
void AppendNumber(std::string& out, real x) {
  if (std::isnan(x)) {
    out += "NaN";
  } else if (std::isinf(x)) {
    out += x > 0 ? "Inf" : "-Inf";
  } else {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, x);
    out.append(text, result.ptr);
  }
}

}  // namespace

void WriteSpectraCsv(const std::string& path, const ConnectivityTable& icoh, const ConnectivityTable& gpdc) {
  if (icoh.NV != gpdc.NV || icoh.NumLines != gpdc.NumLines) {
    throw std::invalid_argument("the iCoh table (" + std::to_string(icoh.NV) + " series, " +
                                std::to_string(icoh.NumLines) + " lines) and the gPDC table (" +
                                std::to_string(gpdc.NV) + " series, " + std::to_string(gpdc.NumLines) +
                                " lines) don't belong to one run");
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("can't create " + path + ": " + std::strerror(errno));

  std::string text = "from,to,frequency,icoh,gpdc\r\n";
  for (int32_t from = 1; from <= icoh.NV; ++from) {
    for (int32_t to = 1; to <= icoh.NV; ++to) {
      if (from == to) continue;
      const auto i = icoh.Spectrum(from, to);
      const auto g = gpdc.Spectrum(from, to);
      const std::string pair = std::to_string(from) + "," + std::to_string(to) + ",";
      // T runs from 1 to NumLines while the spectra are indexed from 0; with 3 series and 128
      // lines this gives 6 pairs times 128 rows.
      for (int32_t T = 1; T <= icoh.NumLines; ++T) {
        text += pair;
        AppendNumber(text, FrequencyOfIndex(T, icoh.NumLines));
        text += ',';
        AppendNumber(text, i[T - 1]);
        text += ',';
        AppendNumber(text, g[T - 1]);
        text += "\r\n";
      }
      // One pair at a time keeps the buffer small for large tables.
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // The failbit stays set once any write or the flush in close has failed, so this one check
  // covers the whole file.
  if (!out) throw std::runtime_error("can't write " + path + ": " + std::strerror(errno));
}

}  // namespace arflow
