#pragma once

// The tidy form of both spectra tables, one row per ordered pair and
// frequency, for R, pandas and spreadsheets.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/results/connectivity_table_reader.h"

namespace arflow {

inline constexpr std::string_view kSpectraCsvSuffix = "-spectra.csv";

// The series of a recording: their channel names, and its sampling rate.
struct SeriesLabels {
  std::vector<std::string> names;  // one per series, or empty
  std::optional<double> sampling_rate_hz;
  std::vector<std::string> units;  // one per series, or empty; "" where the file states none
};

// Writes the header "from,to,frequency,icoh,gpdc", then for every ordered pair
// of distinct series (from 1 to NV, and within it to 1 to NV) and every
// frequency index one row: the series numbers, the frequency in cycles per
// sample and both values, each number in the shortest form that reads back
// as the same double ("NaN", "Inf", "-Inf" for the others). Lines end with
// CR LF. The diagonal columns of the tables are left out: they hold no
// measure. Throws std::invalid_argument when the tables differ in series or
// lines or the labels name another number of series, FileError naming the
// file when it can't be written.
//
// With labels, the columns from_name,to_name follow from,to when the names
// are given, from_unit,to_unit (each series' physical unit) follow them when
// the file states a unit of any series, and frequency_hz follows frequency
// when the rate is known; a name or unit holding a comma, a quote or a line
// end is quoted, its quotes doubled.
//
// With `significance`, each row also has the columns
// icoh_threshold,icoh_p,icoh_low,icoh_high,gpdc_threshold,gpdc_p,gpdc_low,gpdc_high
// (an empty cell where the method gives no such value), and with its false
// discoveries icoh_fdr,gpdc_fdr (TRUE where the point survives them).
struct SignificanceColumns {
  int32_t series = 0;
  // In the order of the header; element (t * NV + to) * NV + from, 0-based,
  // t the frequency index from zero; NaN for no value.
  std::array<std::vector<double>, 8> columns;
  // Empty without the correction; else per element, as the columns.
  std::vector<bool> icoh_kept, gpdc_kept;
};

// Further measures, each a column after all the others, headed by its name
// and laid out as the columns of SignificanceColumns; none by default, so
// that the table of iCoh and gPDC alone keeps its columns. A column of
// `kept` instead holds TRUE or FALSE per element, as icoh_fdr does.
struct MeasureColumn {
  std::string name;
  const std::vector<double>* values = nullptr;
  const std::vector<bool>* kept = nullptr;
};

void WriteSpectraCsv(const std::string& path, const ConnectivityTable& icoh, const ConnectivityTable& gpdc,
                     const SignificanceColumns* significance = nullptr, const SeriesLabels& labels = {},
                     const std::vector<MeasureColumn>& measures = {});

}  // namespace arflow
