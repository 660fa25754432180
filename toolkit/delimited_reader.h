#pragma once

// Delimited text with a header row of channel names: CSV, TSV and the
// semicolon form that spreadsheets of some locales write.
//
// Line 1 names the columns; every further line holds one sample, one number
// per column, in the C locale's form (a decimal point; an optional sign and
// exponent). Cells may be surrounded by blanks and by double quotes, which
// are taken off; a quoted cell can't hold the delimiter. Lines may end in CR
// LF. Empty lines at the end of the file are ignored; any other line must
// have as many cells as the header. Empty cells, "NaN", infinities and text
// are refused, never read as 0.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/recording.h"

namespace arflow {

struct DelimitedOptions {
  // "tsv": tab-separated. "csv": the most frequent of comma, semicolon and
  // tab in the header line.
  std::string format = "csv";
  // The column that holds each sample's time in seconds; it gives the rate
  // from its spacing and is not a channel. Empty: no time column, the rate
  // is unknown.
  std::string time_column;
};

struct DelimitedTable {
  RecordingHeader header;
  std::vector<std::vector<double>> columns;  // one per channel, in header order
};

// Parses the whole text. Throws RecordingError naming the line, the column
// and the cell of the first fault, for example
//   line 5, column "Cz": "NaN" is not a number
DelimitedTable ParseDelimited(std::string_view text, const DelimitedOptions& options);

// The file at path, parsed by ParseDelimited; RecordingError also when it
// can't be opened or read.
std::unique_ptr<RecordingReader> OpenDelimited(const std::string& path, const DelimitedOptions& options);

}  // namespace arflow
