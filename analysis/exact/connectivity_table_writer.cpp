#include "analysis/exact/connectivity_table_writer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "toolkit/parallel_for.h"
#include "toolkit/result_file.h"
#include "toolkit/value_text.h"

namespace arflow {

namespace {

constexpr std::size_t kLabelWidth = 16;

// Right-aligned in 16 characters; a longer label stands whole.
std::string HeaderLabel(int32_t a, int32_t b) {
  std::string label = PairLabel(a, b);
  if (label.size() < kLabelWidth) label.insert(0, kLabelWidth - label.size(), ' ');
  return label;
}

// The line of one frequency: a value field for every pair, then CR LF.
void FormatLine(const Matrix& m, std::string& line) {
  line.resize(static_cast<std::size_t>(m.NR) * m.NC * kMaxValueFieldLength + 2);
  std::size_t used = 0;
  for (int32_t a = 1; a <= m.NR; ++a) {
    for (int32_t b = 1; b <= m.NC; ++b) used += FormatValueField(m[b][a], line.data() + used);
  }
  line[used++] = '\r';
  line[used++] = '\n';
  line.resize(used);
}

// The value texts take most of the time of a large table, so its lines are
// formatted on every core, this many at a time, and written in order, each
// batch while the next is formatted.
constexpr int32_t kLinesAtATime = 64;
// Below this many values a table is formatted and written on the calling
// thread alone: a few milliseconds, less than handing it to others costs.
constexpr int64_t kThreadedValues = int64_t{1} << 16;

}  // namespace

std::string PairLabel(int32_t a, int32_t b) {
  std::string label = "[";
  label += std::to_string(a);
  label += '>';
  label += std::to_string(b);
  label += ']';
  return label;
}

void WriteTxt1x(const std::string& FN, int32_t NumMat, const TMatMat& X) {
  ResultFile file(FN);
  for (int32_t a = 1; a <= X[1].NR; ++a) {
    for (int32_t b = 1; b <= X[1].NC; ++b) file.Write(HeaderLabel(a, b));
  }
  file.EndLine();
  const int32_t last = NumMat / 2;
  std::vector<std::string> batches[2] = {std::vector<std::string>(kLinesAtATime),
                                         std::vector<std::string>(kLinesAtATime)};
  const bool alone = static_cast<int64_t>(last) * X[1].NR * X[1].NC < kThreadedValues || ThreadLimit() == 1;
  // The threads that format while one writes.
  const int32_t formatting = alone ? 1 : std::max(1, ThreadLimit() - 1);
  const auto format = [&](int32_t first, std::vector<std::string>& lines) {
    const int32_t count = std::min(kLinesAtATime, last - first + 1);
    ParallelFor(count, [&](int32_t k) { FormatLine(X[first + k], lines[static_cast<std::size_t>(k)]); }, formatting);
  };
  const auto write = [&](int32_t first, const std::vector<std::string>& lines) {
    const int32_t count = std::min(kLinesAtATime, last - first + 1);
    for (int32_t k = 0; k < count; ++k) file.Write(lines[static_cast<std::size_t>(k)]);
  };
  if (last >= 1) format(1, batches[0]);
  for (int32_t first = 1, batch = 0; first <= last; first += kLinesAtATime, batch = 1 - batch) {
    const int32_t next = first + kLinesAtATime;
    if (next > last) {
      write(first, batches[batch]);
    } else if (alone) {
      write(first, batches[batch]);
      format(next, batches[1 - batch]);
    } else {
      RunAlongside([&] { write(first, batches[batch]); }, [&] { format(next, batches[1 - batch]); });
    }
  }
  file.Close();
}

}  // namespace arflow
