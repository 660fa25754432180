/*
 * Writes both spectra tables as one CSV, with one row per ordered pair of distinct series and
 * frequency index, plus optional label, significance and extra measure columns. WriteSpectraCsv
 * first checks that the tables and names agree and builds the header from the options present. It
 * then builds all rows of one pair in a single string and writes that through ResultFile before
 * moving to the next pair. AppendNumber formats each value and CsvField quotes labels.
 * AppendSignificance adds the eight significance cells and the two TRUE/FALSE cells at the same
 * element index that the extra measures use.
 */
#include "analysis/results/spectra_csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "toolkit/result_file.h"

namespace arflow {

namespace {

// Non-finite values get the words NaN, Inf and -Inf. Every other value goes through std::to_chars
// without a format, which gives the shortest text that reads back as the same value.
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

std::string CsvField(const std::string& text) {
  // A field is quoted only when it holds a comma, a quote, CR or LF; inside the quotes each quote
  // is doubled, so a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

constexpr const char* kSignificanceHeader =
    ",icoh_threshold,icoh_p,icoh_low,icoh_high,gpdc_threshold,gpdc_p,gpdc_low,gpdc_high";

void AppendSignificance(std::string& out, const SignificanceColumns& significance, std::size_t at) {
  for (const std::vector<double>& column : significance.columns) {
    out += ',';
    // A NaN cell is left empty rather than written as NaN, so a value the method doesn't give
    // shows as an empty field.
    if (!std::isnan(column[at])) AppendNumber(out, column[at]);
  }
  // The FDR columns appear only when icoh_kept is filled. gpdc_kept is then read at the same
  // index, so both vectors need the full size.
  if (!significance.icoh_kept.empty()) {
    out += significance.icoh_kept[at] ? ",TRUE" : ",FALSE";
    out += significance.gpdc_kept[at] ? ",TRUE" : ",FALSE";
  }
}

}  // namespace

void WriteSpectraCsv(const std::string& path, const ConnectivityTable& icoh, const ConnectivityTable& gpdc,
                     const SignificanceColumns* significance, const SeriesLabels& labels,
                     const std::vector<MeasureColumn>& measures) {
  if (icoh.NV != gpdc.NV || icoh.NumLines != gpdc.NumLines) {
    throw std::invalid_argument("the iCoh table (" + std::to_string(icoh.NV) + " series, " +
                                std::to_string(icoh.NumLines) + " lines) and the gPDC table (" +
                                std::to_string(gpdc.NV) + " series, " + std::to_string(gpdc.NumLines) +
                                " lines) don't belong to one run");
  }
  const bool named = !labels.names.empty();
  if (named && static_cast<int32_t>(labels.names.size()) != icoh.NV) {
    throw std::invalid_argument(std::to_string(labels.names.size()) + " channel names for " +
                                std::to_string(icoh.NV) + " series");
  }
  // Unit columns appear only with names, exactly one unit per name, and at least one unit that is
  // not empty.
  const bool with_units =
      named && labels.units.size() == labels.names.size() &&
      std::any_of(labels.units.begin(), labels.units.end(), [](const std::string& unit) { return !unit.empty(); });
  ResultFile out(path);

  std::string text = std::string("from,to,") + (named ? "from_name,to_name," : "") +
                     (with_units ? "from_unit,to_unit," : "") + "frequency," +
                     (labels.sampling_rate_hz ? "frequency_hz," : "") + "icoh,gpdc";
  if (significance != nullptr) {
    text += kSignificanceHeader;
    if (!significance->icoh_kept.empty()) text += ",icoh_fdr,gpdc_fdr";
  }
  for (const MeasureColumn& measure : measures) text += "," + measure.name;
  text += "\r\n";
  for (int32_t from = 1; from <= icoh.NV; ++from) {
    for (int32_t to = 1; to <= icoh.NV; ++to) {
      // Diagonal pairs are skipped, so NV series yield NV*(NV-1) pairs, each with NumLines rows.
      if (from == to) continue;
      const auto i = icoh.Spectrum(from, to);
      const auto g = gpdc.Spectrum(from, to);
      std::string pair = std::to_string(from) + "," + std::to_string(to) + ",";
      if (named) pair += CsvField(labels.names[from - 1]) + "," + CsvField(labels.names[to - 1]) + ",";
      if (with_units) pair += CsvField(labels.units[from - 1]) + "," + CsvField(labels.units[to - 1]) + ",";
      for (int32_t T = 1; T <= icoh.NumLines; ++T) {
        text += pair;
        const real frequency = FrequencyOfIndex(T, icoh.NumLines);
        AppendNumber(text, frequency);
        text += ',';
        if (labels.sampling_rate_hz) {
          AppendNumber(text, frequency * *labels.sampling_rate_hz);
          text += ',';
        }
        AppendNumber(text, i[T - 1]);
        text += ',';
        AppendNumber(text, g[T - 1]);
        const std::size_t NV = static_cast<std::size_t>(icoh.NV);
        // This is the index into the significance and measure columns, (t*NV + to)*NV + from,
        // 0-based, with t = T-1. For example, NV = 3, T = 2, from 1 to 3 gives (1*3 + 2)*3 + 0 =
        // 15.
        const std::size_t at = (static_cast<std::size_t>(T - 1) * NV + static_cast<std::size_t>(to - 1)) * NV +
                               static_cast<std::size_t>(from - 1);
        if (significance != nullptr) AppendSignificance(text, *significance, at);
        for (const MeasureColumn& measure : measures) {
          if (measure.kept != nullptr) {
            text += (*measure.kept)[at] ? ",TRUE" : ",FALSE";
          } else {
            text += ',';
            AppendNumber(text, (*measure.values)[at]);
          }
        }
        text += "\r\n";
      }
      // One pair at a time keeps the text small for large tables.
      out.Write(text);
      text.clear();
    }
  }
  // The header sits in text until the first pair is flushed. With no off-diagonal pairs (NV of 0
  // or 1), this call writes the header alone; otherwise text is empty here.
  out.Write(text);
  out.Close();
}

}  // namespace arflow
