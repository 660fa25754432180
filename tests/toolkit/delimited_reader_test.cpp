/*
 * Tests ParseDelimited, which turns the text of a delimited file into a DelimitedTable of channel
 * headers, with one column of doubles for each channel. The cases cover comma, semicolon and tab
 * delimiters with either line end, and quotes and blanks around cells. They also cover an optional
 * time column that gives the sampling rate and is not a channel. Each refusal is a RecordingError
 * whose message names the line, the column and the cell.
 */
#include "toolkit/delimited_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace arflow {
namespace {

// Channel names in the order the header gives them.
std::vector<std::string> NamesOf(const DelimitedTable& table) {
  std::vector<std::string> names;
  for (const ChannelHeader& channel : table.header.channels) names.push_back(channel.name);
  return names;
}

TEST(DelimitedReader, ReadsEachDelimiterAndLineEnd) {
  struct Case {
    const char* name;
    std::string text;
    std::string format;
    std::string read_as;
  };
  // Every case holds channels Fz and Cz with the rows 1, -2.5 and 3e2, +4. The reported format is
  // the delimiter found, so a tab-separated text asked for as csv reads as tsv; blank lines at the
  // end are ignored.
  const Case cases[] = {
      {"comma", "Fz,Cz\n1,-2.5\n3e2,+4\n", "csv", "csv"},
      {"semicolon", "Fz;Cz\r\n1;-2.5\r\n3e2;+4\r\n", "csv", "csv"},
      {"tab in a csv", "Fz\tCz\n1\t-2.5\n3e2\t+4", "csv", "tsv"},
      {"tsv", "Fz\tCz\n1\t-2.5\n3e2\t+4\n\n\n", "tsv", "tsv"},
      {"quotes and blanks", "\"Fz\" , \"Cz\"\n 1 ,\"-2.5\"\n3e2, 4\n", "csv", "csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DelimitedTable table = ParseDelimited(c.text, {c.format, ""});
    EXPECT_EQ(table.header.format, c.read_as);
    EXPECT_EQ(NamesOf(table), (std::vector<std::string>{"Fz", "Cz"}));
    ASSERT_EQ(table.columns.size(), 2u);
    EXPECT_EQ(table.columns[0], (std::vector<double>{1, 300}));
    EXPECT_EQ(table.columns[1], (std::vector<double>{-2.5, 4}));
    // samples is the row count; without a time column rate_hz stays unset.
    EXPECT_EQ(table.header.channels[0].samples, 2);
    EXPECT_FALSE(table.header.channels[0].rate_hz);
  }
}

TEST(DelimitedReader, TheTimeColumnGivesTheRateAndIsNoChannel) {
  // Times step by 0.004 s, giving 1 / 0.004 = 250 Hz within 1e-9. Column t is dropped from names
  // and columns, so columns[1] is Cz.
  const DelimitedTable table = ParseDelimited("t,Fz,Cz\n0.000,1,2\n0.004,3,4\n0.008,5,6\n", {"csv", "t"});
  EXPECT_EQ(NamesOf(table), (std::vector<std::string>{"Fz", "Cz"}));
  ASSERT_TRUE(table.header.channels[1].rate_hz);
  EXPECT_NEAR(*table.header.channels[1].rate_hz, 250, 1e-9);
  EXPECT_EQ(table.columns[1], (std::vector<double>{2, 4, 6}));
}

TEST(DelimitedReader, RefusesWithTheLineTheColumnAndTheCell) {
  struct Case {
    const char* name;
    std::string text;
    std::string time_column;
    std::string message;
  };
  const Case cases[] = {
      {"empty file", "", "", "the file is empty: a header row of channel names must come first"},
      {"blank header", "  \n1,2\n", "", "the file is empty: a header row of channel names must come first"},
      {"ragged row", "a,b\n1,2\n3\n", "", "line 3: 1 cell, but the header names 2 columns"},
      {"row too long", "a,b\n1,2,3\n", "", "line 2: 3 cells, but the header names 2 columns"},
      {"empty cell", "a,b\n1,\n", "", "line 2: column \"b\": the cell is empty"},
      {"NaN", "a,b\n1,2\n3,NaN\n", "", "line 3: column \"b\": \"NaN\" is not a finite number"},
      {"infinity", "a,b\ninf,2\n", "", "line 2: column \"a\": \"inf\" is not a finite number"},
      {"text", "a,b\n1,2\n3,x\n", "", "line 3: column \"b\": \"x\" is not a finite number"},
      {"decimal comma", "a;b\n1,5;2\n", "", "line 2: column \"a\": \"1,5\" is not a finite number"},
      {"beyond double", "a,b\n1e400,2\n", "", "line 2: column \"a\": \"1e400\" is not a finite number"},
      {"trailing text", "a,b\n1x,2\n", "", "line 2: column \"a\": \"1x\" is not a finite number"},
      {"empty line inside", "a,b\n1,2\n\n3,4\n", "", "line 3: 1 cell, but the header names 2 columns"},
      {"no header", "1,2\n3,4\n", "",
       "line 1: the first line holds numbers, not channel names: a delimited file needs a header row (a file of "
       "numbers alone is read with --format text)"},
      {"unnamed column", "a,,c\n1,2,3\n", "", "line 1: column 2 has no name"},
      {"two names alike", "a,b,a\n1,2,3\n", "", "line 1: two columns are named \"a\""},
      {"unknown time column", "a,b\n1,2\n", "time", "no column is named \"time\" for the time; the columns are a, b"},
      {"one time", "t,a,b\n0,1,2\n", "t", "the time column \"t\" needs two rows at least"},
      {"uneven times", "t,a,b\n0,1,2\n1,1,2\n3,1,2\n", "t",
       "line 3: the time column \"t\" goes from 0 to 1, not by the even step 1.5 s of one sampling rate"},
      {"times going back", "t,a,b\n0,1,2\n-1,1,2\n", "t",
       "line 3: the time column \"t\" goes from 0 to -1, not by the even step -1 s of one sampling rate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // Every case is parsed as csv, with the case's own time column name.
      ParseDelimited(c.text, {"csv", c.time_column});
      ADD_FAILURE() << "read without a refusal";
    } catch (const RecordingError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace arflow
