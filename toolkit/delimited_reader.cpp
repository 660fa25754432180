/*
 * Turns the text of a delimited file into columns of doubles and serves them as a RecordingReader.
 * Lines splits the text, DelimiterOf picks the separator from the header line, Cells and Trim cut
 * each line into cells, and NumberOf accepts only whole, finite numbers; ParseDelimited stops at
 * the first fault through Refuse, which names the line. An optional time column sets the rate
 * through RateOfTimes and is left out of the channels. OpenDelimited reads the whole file into
 * memory before parsing it.
 */
#include "toolkit/delimited_reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace arflow {

namespace {

// Blanks come off before quotes, so `  "Cz"  ` gives Cz. Only one outer pair of quotes is removed,
// and blanks inside the quotes stay.
std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return text;
}

// A line with n delimiters always gives n + 1 cells: "a,,b" gives three, the middle one empty, and
// an empty line gives one empty cell.
std::vector<std::string_view> Cells(std::string_view line, char delimiter) {
  std::vector<std::string_view> cells;
  for (;;) {
    const std::size_t end = line.find(delimiter);
    cells.push_back(Trim(line.substr(0, end)));
    if (end == std::string_view::npos) return cells;
    line.remove_prefix(end + 1);
  }
}

// Only a strictly larger count replaces the best so far. Ties therefore go to comma, then
// semicolon, and a header with none of the three falls back to comma; "a;b;c,d" gives semicolon.
char DelimiterOf(std::string_view header, const std::string& format) {
  if (format == "tsv") return '\t';
  char best = ',';
  std::ptrdiff_t most = 0;
  for (char candidate : {',', ';', '\t'}) {
    const std::ptrdiff_t count = std::count(header.begin(), header.end(), candidate);
    if (count > most) {
      best = candidate;
      most = count;
    }
  }
  return best;
}

// from_chars takes no leading plus, so one is dropped here first, and "+-1" still fails. The whole
// cell must be consumed, so "1.5x" is refused; "nan" and "inf" parse but fail isfinite.
std::optional<double> NumberOf(std::string_view cell) {
  if (cell.starts_with('+')) cell.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
  if (error != std::errc() || end != cell.data() + cell.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The lines of the text without their ends; the empty lines at the end are dropped.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Takes the CR off CR LF line ends, so Windows files split the same way.
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Line numbers count from 1 at the header line.
[[noreturn]] void Refuse(std::size_t line, const std::string& what) {
  throw RecordingError("line " + std::to_string(line) + ": " + what);
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The rate that evenly spaced times give. A spacing that wanders by more
// than a thousandth of a step is not one rate. In long double, so that no
// span of doubles overflows.
double RateOfTimes(const std::vector<double>& times, const std::string& name) {
  if (times.size() < 2) throw RecordingError("the time column " + Quoted(name) + " needs two rows at least");
  // The mean spacing from the first time to the last: times 0, 0.004, 0.008 give a step of 0.004
  // and a rate of 250.
  const long double step =
      (static_cast<long double>(times.back()) - times.front()) / static_cast<long double>(times.size() - 1);
  for (std::size_t i = 1; i < times.size(); ++i) {
    const long double gap = static_cast<long double>(times[i]) - times[i - 1];
    // A gap of zero, a backward gap, or one differing from the step by more than step/1000 is
    // refused; with a step of 0.004, gaps may vary by up to 0.000004.
    if (!(gap > 0) || std::abs(gap - step) > 1e-3L * step) {
      // Line 1 is the header, so row i sits on line i + 2.
      std::ostringstream what;
      what << "the time column " << Quoted(name) << " goes from " << times[i - 1] << " to " << times[i]
           << ", not by the even step " << static_cast<double>(step) << " s of one sampling rate";
      Refuse(i + 2, what.str());
    }
  }
  // A rate beyond a terahertz is a time column in other units, or none.
  if (step < 1e-12L) {
    throw RecordingError("the time column " + Quoted(name) + " steps by less than a picosecond: its unit is seconds");
  }
  return static_cast<double>(1 / step);
}

class DelimitedReader : public RecordingReader {
 public:
  explicit DelimitedReader(DelimitedTable table) : table_(std::move(table)) {}

  const RecordingHeader& header() const override { return table_.header; }

  // X must be empty, as Create1 requires. Channel indices count the table's columns without the
  // time column, and selection.first is a 0-based sample index.
  void Read(const RecordingSelection& selection, Matrix& X) override {
    Create1(static_cast<int32_t>(selection.count), static_cast<int32_t>(selection.channels.size()), X);
    for (int32_t i = 1; i <= X.NR; ++i) {
      for (int32_t j = 1; j <= X.NC; ++j) X[i][j] = table_.columns[selection.channels[j - 1]][selection.first + i - 1];
    }
  }

 private:
  DelimitedTable table_;
};

}  // namespace

DelimitedTable ParseDelimited(std::string_view text, const DelimitedOptions& options) {
  const std::vector<std::string_view> lines = Lines(text);
  // A trimmed first line that is empty is refused, which also covers a file of blank lines only.
  if (lines.empty() || Trim(lines.front()).empty()) {
    throw RecordingError("the file is empty: a header row of channel names must come first");
  }
  const char delimiter = DelimiterOf(lines.front(), options.format);
  const std::vector<std::string_view> names = Cells(lines.front(), delimiter);

  std::optional<std::size_t> time_column;
  bool all_numbers = true;
  for (std::size_t j = 0; j < names.size(); ++j) {
    if (names[j].empty()) Refuse(1, "column " + std::to_string(j + 1) + " has no name");
    // Names are compared after trimming and unquoting, so "Cz" and Cz clash. This also means at
    // most one column can match the time column.
    if (std::find(names.begin(), names.begin() + j, names[j]) != names.begin() + j) {
      Refuse(1, "two columns are named " + Quoted(names[j]));
    }
    if (names[j] == options.time_column) time_column = j;
    all_numbers = all_numbers && NumberOf(names[j]).has_value();
  }
  // A header whose every cell parses as a number is taken for a data line.
  if (all_numbers) {
    Refuse(1, "the first line holds numbers, not channel names: a delimited file needs a header row "
              "(a file of numbers alone is read with --format text)");
  }
  // An empty time_column means no time column is wanted, so the absence of a match is an error
  // only when a name was given.
  if (!options.time_column.empty() && !time_column) {
    std::string known;
    for (std::string_view name : names) known += (known.empty() ? "" : ", ") + std::string(name);
    throw RecordingError("no column is named " + Quoted(options.time_column) + " for the time; the columns are " +
                         known);
  }

  std::vector<std::vector<double>> columns(names.size());
  for (auto& column : columns) column.reserve(lines.size() - 1);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string_view> cells = Cells(lines[i], delimiter);
    // An empty line in the middle gives one cell, so it is refused here, or as an empty cell when
    // the header has a single column.
    if (cells.size() != names.size()) {
      Refuse(i + 1, std::to_string(cells.size()) + (cells.size() == 1 ? " cell" : " cells") + ", but the header names " +
                        std::to_string(names.size()) + " columns");
    }
    for (std::size_t j = 0; j < cells.size(); ++j) {
      const std::string where = "column " + Quoted(names[j]) + ": ";
      if (cells[j].empty()) Refuse(i + 1, where + "the cell is empty");
      const std::optional<double> value = NumberOf(cells[j]);
      if (!value) Refuse(i + 1, where + Quoted(cells[j]) + " is not a finite number");
      columns[j].push_back(*value);
    }
  }

  DelimitedTable table;
  // Semicolon-separated files are recorded as "csv" too.
  table.header.format = delimiter == '\t' ? "tsv" : "csv";
  std::optional<double> rate;
  if (time_column) rate = RateOfTimes(columns[*time_column], options.time_column);
  for (std::size_t j = 0; j < names.size(); ++j) {
    if (j == time_column) continue;
    // Every channel gets the same rate, which stays empty without a time column, and a sample
    // count equal to the number of data lines.
    table.header.channels.push_back({std::string(names[j]), rate, static_cast<int64_t>(lines.size() - 1), "", "misc"});
    table.columns.push_back(std::move(columns[j]));
  }
  return table;
}

std::unique_ptr<RecordingReader> OpenDelimited(const std::string& path, const DelimitedOptions& options) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw RecordingError("can't open the file: " + std::string(std::strerror(errno)));
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw RecordingError("can't read the file: " + std::string(std::strerror(errno)));
  return std::make_unique<DelimitedReader>(ParseDelimited(text, options));
}

}  // namespace arflow
