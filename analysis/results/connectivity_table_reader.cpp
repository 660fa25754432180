/*
 * Parses a connectivity table file into a ConnectivityTable through ResultFileLines and
 * ValueFieldCursor. The header is first split into bracketed labels, each with the count of blanks
 * in front of it. It is then checked to be exactly the NV² labels PairLabel gives in row order,
 * each right-aligned in kLabelWidth characters. Each following line must hold exactly NV² values,
 * which are stored pair-major so each pair's spectrum is contiguous. Any mismatch goes to Fail
 * with the line and a 1-based column.
 */
#include "analysis/results/connectivity_table_reader.h"

#include <cmath>
#include <string_view>

#include "analysis/exact/connectivity_table_writer.h"
#include "analysis/results/result_file_lines.h"

namespace arflow {

namespace {

// The width each pair label is right-aligned in, blanks included; a label of 16 characters or more
// gets no blanks.
constexpr std::size_t kLabelWidth = 16;

struct HeaderLabel {
  std::size_t blanks;  // in front of the label
  std::size_t start;   // 0-based position of "["
  std::string_view text;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Splits the header into its labels: blanks, then "[", digits, ">", digits, "]".
std::vector<HeaderLabel> SplitHeader(const ResultFileLines& file) {
  const std::string_view header = file.line(1);
  // Returns '\0' past the end. That is never a digit, '[', '>' or ']', so the checks below fail
  // instead of reading out of range.
  const auto at = [&](std::size_t i) { return i < header.size() ? header[i] : '\0'; };
  const auto fail = [&](std::size_t position, const std::string& what) {
    file.Fail(1, static_cast<int32_t>(position) + 1, what);
  };
  const auto expect = [&](std::size_t position, bool ok, const char* expected) {
    // The line-end case is checked first, so header[position] on the next line is only reached
    // with position in range.
    if (position >= header.size()) fail(position, std::string("expected ") + expected + ", but the line ends");
    if (!ok) fail(position, std::string("expected ") + expected + ", found " + DescribeCharacter(header[position]));
  };
  const auto digits = [&](std::size_t& p) {
    // At least one digit is required, then all of them are consumed, so "[12>3]" passes. Whether
    // the numbers are right is decided later, by comparison with PairLabel.
    expect(p, IsDigit(at(p)), "a digit of a series number");
    while (p < header.size() && IsDigit(header[p])) ++p;
  };

  std::vector<HeaderLabel> labels;
  std::size_t p = 0;
  while (p < header.size()) {
    const std::size_t first = p;
    while (p < header.size() && header[p] == ' ') ++p;
    // Trailing blanks with no label after them fail here, because '\0' isn't '['.
    expect(p, at(p) == '[', "a pair label such as \"[1>2]\"");
    const std::size_t start = p++;
    digits(p);
    expect(p, at(p) == '>', "\">\" between the series numbers of a pair label");
    ++p;
    digits(p);
    expect(p, at(p) == ']', "\"]\" at the end of a pair label");
    ++p;
    // The blanks are counted from the end of the previous label. For example, 11 blanks then a
    // 5-character label at the start of the line give blanks 11 and start 11.
    labels.push_back({start - first, start, header.substr(start, p - start)});
  }
  return labels;
}

int32_t CheckHeader(const ResultFileLines& file) {
  const std::vector<HeaderLabel> labels = SplitHeader(file);
  if (labels.empty()) file.Fail(1, 1, "the header line holds no pair labels");
  // NV comes from the label count: 9 labels give 3. 8 labels round sqrt(8) ≈ 2.83 to 3, and 3·3 ≠
  // 8 is refused below.
  const auto nv = static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(labels.size()))));
  if (static_cast<std::size_t>(nv) * nv != labels.size()) {
    file.Fail(
        1, 0,
        "the header holds " + std::to_string(labels.size()) + " pair labels; a table of NV series has NV times NV");
  }
  for (int32_t a = 1; a <= nv; ++a) {
    for (int32_t b = 1; b <= nv; ++b) {
      // Labels run row by row at index (a-1) NV + (b-1), so with NV 2 the order is PairLabel(1,1),
      // (1,2), (2,1), (2,2).
      const HeaderLabel& label = labels[static_cast<std::size_t>(a - 1) * nv + (b - 1)];
      const std::string expected = PairLabel(a, b);
      const auto column = static_cast<int32_t>(label.start) + 1;
      if (label.text != expected) {
        file.Fail(1, column, "expected the pair label \"" + expected + "\", found \"" + std::string(label.text) + "\"");
      }
      // e.g. a 5-character label needs 11 blanks to fill 16.
      const std::size_t blanks = expected.size() < kLabelWidth ? kLabelWidth - expected.size() : 0;
      if (label.blanks != blanks) {
        file.Fail(1, column,
                  "expected " + std::to_string(blanks) + " blanks before \"" + expected +
                      "\", to right-align it in 16 characters, found " + std::to_string(label.blanks));
      }
    }
  }
  return nv;
}

}  // namespace

real FrequencyOfIndex(int32_t T, int32_t numLines) {
  // Computed in long double, then narrowed to real. With 4 lines, NFreqs is 8: index 1 gives 0 and
  // index 3 gives 2/8 = 0.25.
  return static_cast<real>(static_cast<long double>(T - 1) / (2.0L * numLines));
}

ConnectivityTable ReadConnectivityTable(const std::string& path) {
  const ResultFileLines file(path);
  if (file.count() == 0) file.Fail(0, 0, "the file is empty; a connectivity table starts with a header of pair labels");

  ConnectivityTable table;
  table.NV = CheckHeader(file);
  // Every line after the header is a data line; a header alone gives NumLines 0 and empty values.
  table.NumLines = file.count() - 1;
  const int32_t pairs = table.NV * table.NV;
  table.values.resize(static_cast<std::size_t>(pairs) * table.NumLines);

  for (int32_t T = 1; T <= table.NumLines; ++T) {
    ValueFieldCursor fields(file, T + 1);
    for (int32_t a = 1; a <= table.NV; ++a) {
      for (int32_t b = 1; b <= table.NV; ++b) {
        // k is the 1-based column of pair (a, b) in the header, in the order CheckHeader enforced.
        const int32_t k = (a - 1) * table.NV + b;
        if (fields.AtEnd()) {
          file.Fail(T + 1, fields.column(),
                    "value " + std::to_string(k) + " of " + std::to_string(pairs) + ", under \"" + PairLabel(a, b) +
                        "\", is missing: the line ends here");
        }
        const real value = fields.Next();
        table.values[(static_cast<std::size_t>(k) - 1) * table.NumLines + (T - 1)] = value;
      }
    }
    // After NV² values the cursor must be at the end; anything further on the line is refused at
    // its column.
    if (!fields.AtEnd()) {
      file.Fail(
          T + 1, fields.column(),
          "the line goes on after the " + std::to_string(pairs) + " values that the header's pair labels call for");
    }
  }
  return table;
}

}  // namespace arflow
