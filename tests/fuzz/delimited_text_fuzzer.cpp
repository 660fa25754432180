// Fuzzes the delimited-text reader and the choice of channels and window
// over it. The first byte chooses CSV or TSV and whether the first column
// is the time; the second the first sample of the window; the rest is the
// file.
//
// Beyond not crashing, a table that is read must have one full column per
// channel of finite values and, with a time column, a positive finite rate;
// the window read from it must be the samples of those columns.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "prepare/channel_selection.h"
#include "toolkit/delimited_reader.h"
#include "toolkit/floating_point_faults.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::string FirstName(const std::string& text) {
  const std::size_t end = text.find_first_of(",;\t\r\n");
  return text.substr(0, end);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  arflow::SetFloatingPointEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  arflow::DelimitedOptions options;
  options.format = data[0] & 1 ? "tsv" : "csv";
  if (data[0] & 2) options.time_column = FirstName(text);
  arflow::DelimitedTable table;
  try {
    table = arflow::ParseDelimited(text, options);
  } catch (const arflow::RecordingError& error) {
    Require(*error.what() != '\0');
    return 0;
  }
  Require(table.columns.size() == table.header.channels.size());
  for (std::size_t k = 0; k < table.columns.size(); ++k) {
    const arflow::ChannelHeader& channel = table.header.channels[k];
    Require(static_cast<int64_t>(table.columns[k].size()) == channel.samples);
    if (channel.rate_hz) Require(std::isfinite(*channel.rate_hz) && *channel.rate_hz > 0);
    for (double value : table.columns[k]) Require(std::isfinite(value));
  }

  arflow::ChannelChoice choice;
  try {
    choice = arflow::ChooseChannels({"", std::to_string(data[1]) + "s", ""}, table.header);
  } catch (const std::invalid_argument& error) {
    Require(*error.what() != '\0');
    return 0;
  }
  Require(choice.selection.first == data[1] && choice.selection.count > 0);
  Require(choice.selection.first + choice.selection.count == table.header.channels.front().samples);
  return 0;
}
