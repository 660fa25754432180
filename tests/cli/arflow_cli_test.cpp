// arflow-cli as a user runs it: a separate process, its output and its status.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <utility>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "analysis/exact/result_names.h"
#include "analysis/results/frequency_zero.h"
#include "analysis/results/model_file_reader.h"
#include "analysis/results/model_record.h"
#include "cli/file_analysis.h"
#include "tests/cli/cli_process.h"
#include "tests/estimation_cases.h"
#include "tests/scratch_folder.h"

namespace arflow {
namespace {

using testing_files::ReadBytes;
using testing_cli::Outcome;
using testing_cli::RunCli;
using testing_files::ScratchFolder;

// Splits at '\n' only, so a CRLF file keeps its '\r' at the end of each line. An empty text gives
// no lines, and a final newline adds no empty last line, but empty lines in the middle stay as
// empty strings.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each line becomes one row of the numbers it starts with, read up to the first word that isn't a
// number. A header line such as "[1>1] ..." or an empty line therefore gives an empty row, so the
// row count always equals the line count. A file that can't be opened gives no rows.
std::vector<std::vector<double>> Numbers(const std::string& path) {
  std::vector<std::vector<double>> rows;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<double> row;
    for (double x; words >> x;) row.push_back(x);
    rows.push_back(row);
  }
  return rows;
}

// Two series, series 1 driving series 2 at lag 1, with a small deterministic
// noise; order 1.
std::string CoupledPair(int samples, double coupling) {
  std::ostringstream text;
  double x1 = 0, x2 = 0;
  // The seed is fixed, so equal arguments always give the same text, and runs on it can be
  // compared byte for byte.
  unsigned state = 12345;
  // A linear congruential step; unsigned arithmetic wraps modulo 2^32. (state >> 8) % 2001 lies in
  // 0..2000, so the noise runs from -1.0 to 1.0 in steps of 0.001.
  auto noise = [&state] {
    state = state * 1103515245u + 12345u;
    return static_cast<double>((state >> 8) % 2001) / 1000.0 - 1.0;
  };
  for (int t = 0; t < samples; ++t) {
    // Both new values are computed from the old x1 and x2 before either is stored, so x2 takes the
    // previous x1: this is the lag-1 drive. The two init-declarators run in order, so n1 always
    // draws its noise first.
    const double n1 = x1 * 0.5 + noise(), n2 = 0.2 * x2 + coupling * x1 + noise();
    x1 = n1;
    x2 = n2;
    // CRLF line ends, so every file written from this goes through the reader's handling of '\r'.
    text << x1 << ' ' << x2 << "\r\n";
  }
  return text.str();
}

// Help and version go to stdout with status 0. A usage error gives status 2 and leaves stdout
// empty, even when a file is also named.
TEST(ArflowCli, HelpVersionAndUsageErrors) {
  ScratchFolder folder;
  const Outcome help = RunCli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: arflow-cli")) << help.out;
  const Outcome version = RunCli({"--version"});
  EXPECT_EQ(version.status, 0);
  // The version text is built by joining the string literals with the ARFLOW_PROJECT_VERSION
  // macro, so it must match the build's version exactly.
  EXPECT_EQ(version.out, "arflow-cli " ARFLOW_PROJECT_VERSION "\n");
  const Outcome none = RunCli({});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("no sample file given"), std::string::npos);
  EXPECT_EQ(RunCli({"--bogus", "a.txt"}).status, 2);
}

TEST(ArflowCli, TheExampleGivesItsThreeFilesAndFindsItsLinks) {
  ScratchFolder folder;
  // The example is copied into the scratch folder because results are written beside the sample
  // file.
  const std::string sample = folder.Write("five_series.txt", ReadBytes(ARFLOW_EXAMPLE_FILE));
  const Outcome run = RunCli({"--series", "5", "--order", "3", sample});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string model = ReplaceExtension(sample, kModelFileSuffix);
  const std::string icoh = ReplaceExtension(sample, kICohTableSuffix);
  const std::string gpdc = ReplaceExtension(sample, kGPDCTableSuffix);
  const std::string record = ReplaceExtension(sample, kModelRecordSuffix);
  // Stdout lists the four written paths in a fixed order: model, iCoh, gPDC, then the record.
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{model, icoh, gpdc, record}));

  // The model file: Sigma and A_1..A_3, 5 lines each and an empty line.
  const auto blocks = Numbers(model);
  // 24 = 4 blocks (Sigma, A_1, A_2, A_3) of 5 rows each plus the empty row that Numbers keeps for
  // each empty line.
  ASSERT_EQ(blocks.size(), 24u);
  const double r2 = std::sqrt(2.0);
  struct Coefficient {
    int lag, i, j;
    double value;
  };
  // The model that made the data (examples/simulate_mvar.cpp); 2000 samples
  // give standard errors of about 0.02.
  const Coefficient truth[] = {{1, 1, 1, 0.95 * r2}, {2, 1, 1, -0.9025}, {2, 2, 1, 0.5},
                               {3, 3, 1, -0.4},      {2, 4, 1, -0.5},    {1, 4, 4, 0.25 * r2},
                               {1, 4, 5, 0.25 * r2}, {1, 5, 4, -0.25 * r2}, {1, 5, 5, 0.25 * r2},
                               {1, 2, 3, 0.0},       {3, 1, 5, 0.0}};
  for (const Coefficient& c : truth) {
    // Block k starts at row 6k, with Sigma as block 0, and row i, column j holds the influence of
    // series j on series i. For example, {2, 4, 1} reads row 2*6 + 4 - 1 = 15, column 0. The 0.1
    // tolerance is about five standard errors.
    EXPECT_NEAR(blocks[static_cast<std::size_t>(c.lag * 6 + c.i - 1)][c.j - 1], c.value, 0.1)
        << "A_" << c.lag << "[" << c.i << "][" << c.j << "]";
  }
  // The diagonal of Sigma sits in rows 0..4, column i-1.
  for (int i = 1; i <= 5; ++i) EXPECT_NEAR(blocks[i - 1][i - 1], 1.0, 0.15) << "noise variance " << i;

  // The tables: a header of 25 pairs and 128 frequencies. The column of the
  // pair (a, b) holds the influence of a on b: strong where the model has a
  // link, small where it has none.
  for (const std::string& table : {icoh, gpdc}) {
    SCOPED_TRACE(table);
    const auto lines = Lines(ReadBytes(table));
    // 129 = one header line plus the 128 frequencies of the default --freqs.
    ASSERT_EQ(lines.size(), 129u);
    // Each header cell is 16 characters wide, right-aligned; the field helper of the CSV test
    // relies on the same width.
    EXPECT_TRUE(lines[0].starts_with("           [1>1]           [1>2]")) << lines[0];
    const auto values = Numbers(table);
    // Column (from-1)*5 + to-1 holds the pair [from>to]; for example, (4, 5) is column 19. Row 0
    // is the header's empty row and is skipped. best starts at 0, so a column that is negative
    // throughout gives 0.
    auto peak = [&](int from, int to) {
      double best = 0;
      for (std::size_t t = 1; t < values.size(); ++t) best = std::max(best, values[t][(from - 1) * 5 + to - 1]);
      return best;
    };
    // These are exactly the off-diagonal nonzero entries of truth, read as j driving i: A_2[2][1],
    // A_3[3][1], A_2[4][1], A_1[5][4] and A_1[4][5].
    for (auto [from, to] : {std::pair{1, 2}, {1, 3}, {1, 4}, {4, 5}, {5, 4}}) {
      EXPECT_GT(peak(from, to), 0.1) << from << ">" << to;
    }
    // Pairs with no coefficient in the model; 3>2 and 5>1 are also pinned to 0 in truth above.
    for (auto [from, to] : {std::pair{2, 1}, {3, 1}, {2, 3}, {5, 1}, {3, 5}}) {
      EXPECT_LT(peak(from, to), 0.05) << from << ">" << to;
    }
  }
}

// The width and height of a PNG, from its IHDR chunk; 0 x 0 when the bytes
// don't start like a PNG.
std::pair<uint32_t, uint32_t> PngSize(const std::string& bytes) {
  // 24 bytes cover the 8-byte signature, the first chunk's 4-byte length and 4-byte type, then
  // width and height. IHDR must be the first chunk, so its type sits at offset 12.
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  const auto word = [&](std::size_t at) {
    uint32_t value = 0;
    // Big-endian: the first byte is the most significant, so the bytes 00 00 03 20 give 800.
    for (std::size_t k = 0; k < 4; ++k) value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
    return value;
  };
  return {word(16), word(20)};
}

TEST(ArflowCli, CsvAndPlotAddTheTidyTableAndThePicturesOfBothGrids) {
  ScratchFolder folder;
  const std::string sample = folder.Write("five_series.txt", ReadBytes(ARFLOW_EXAMPLE_FILE));
  const Outcome run = RunCli({"--series", "5", "--order", "3", "--csv", "--plot", sample});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string csv = ReplaceExtension(sample, "-spectra.csv");
  const std::string icohPng = ReplaceExtension(sample, "-iCoh.png");
  const std::string gpdcPng = ReplaceExtension(sample, "-gPDC.png");
  const std::vector<std::string> out = Lines(run.out);
  // 7 = the four usual paths followed by the CSV and the two pictures; only the last three are
  // checked here.
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ((std::vector<std::string>(out.begin() + 4, out.end())), (std::vector<std::string>{csv, icohPng, gpdcPng}));

  // Every ordered pair of distinct series, every frequency; the values those
  // of the two tables.
  const std::vector<std::string> rows = Lines(ReadBytes(csv));
  // 5 series give 5*4 = 20 ordered pairs of distinct series; with 128 frequencies each, plus the
  // header line, that makes 2561 lines.
  ASSERT_EQ(rows.size(), 1u + 20 * 128);
  // The '\r' remains because the CSV ends its lines with CRLF and Lines splits at '\n' only.
  EXPECT_EQ(rows[0], "from,to,frequency,icoh,gpdc\r");
  const auto field = [](const std::string& table, std::size_t line, std::size_t column) {
    return std::stod(Lines(ReadBytes(table))[line].substr(column * 16, 16));
  };
  // Row 1 + 32 is the pair (1, 2) at index 33, frequency 32/256; its column is [1>2], the second.
  std::istringstream row(rows[1 + 32]);
  std::string from, to, frequency, icoh, gpdc;
  std::getline(row, from, ',');
  std::getline(row, to, ',');
  std::getline(row, frequency, ',');
  std::getline(row, icoh, ',');
  // The last field is cut at '\r' so that the CR doesn't stay in the number.
  std::getline(row, gpdc, '\r');
  EXPECT_EQ(from + " " + to + " " + frequency, "1 2 0.125");
  // Compared with ==, so the CSV text and the table cell must parse to the very same double.
  EXPECT_EQ(std::stod(icoh), field(ReplaceExtension(sample, kICohTableSuffix), 33, 1));
  EXPECT_EQ(std::stod(gpdc), field(ReplaceExtension(sample, kGPDCTableSuffix), 33, 1));
  // Pairs run first by source, then by target, skipping from == to, so the last one is (5, 4).
  EXPECT_EQ(rows.back().substr(0, 4), "5,4,");
  // Where the tables hold 0, at frequency zero, the model's values: series 1
  // drives series 2 at every frequency.
  const VarModel model = ReadModelFile(ReplaceExtension(sample, kModelFileSuffix));
  const MeasuresAtZero zero = ModelMeasuresAtZero(model);
  // rows[1] is the first data row: pair (1, 2) at frequency index 0.
  std::istringstream atZero(rows[1]);
  std::getline(atZero, from, ',');
  std::getline(atZero, to, ',');
  std::getline(atZero, frequency, ',');
  std::getline(atZero, icoh, ',');
  std::getline(atZero, gpdc, '\r');
  EXPECT_EQ(from + " " + to + " " + frequency, "1 2 0");
  EXPECT_GT(std::stod(icoh), 0.01);
  EXPECT_EQ(std::stod(icoh), zero.ICoh(1, 2));
  EXPECT_EQ(std::stod(gpdc), zero.GPDC(1, 2));

  for (const std::string& png : {icohPng, gpdcPng}) {
    // Both pictures must be 800 x 800; PngSize gives 0 x 0 for bytes that aren't a PNG, so a
    // missing or broken file fails too.
    EXPECT_EQ(PngSize(ReadBytes(png)), (std::pair<uint32_t, uint32_t>{800, 800})) << png;
  }
}

TEST(ArflowCli, EachFileIsReportedOnItsOwnAndTheOthersStillRun) {
  ScratchFolder folder;
  // One run is given four files: one missing, one with a text header, one with a constant series,
  // and one good. Each failure gets its own stderr line in argument order, the good file is still
  // analysed, and the status is 1.
  const std::string good = folder.Write("good.txt", CoupledPair(300, 0.4));
  const std::string header = folder.Write("header.txt", "ch1 ch2\r\n1 2\r\n3 4\r\n");
  std::string silent_first;  // series 1 is all zeros
  // Series 1 is always 0, while series 2 cycles through 0..6.
  for (int t = 0; t < 50; ++t) silent_first += "0 " + std::to_string(t % 7) + "\n";
  const std::string zeros = folder.Write("zeros.txt", silent_first);
  // Only a path: no file is written there.
  const std::string missing = folder.Path("missing.txt");
  const Outcome run = RunCli({"--series", "2", "--order", "1", "--freqs", "8", missing, header, zeros, good});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.err), (std::vector<std::string>{
                                missing + ": no such file",
                                header + ": the count of values stopped at line 1: \"ch1\" is not a number; give "
                                         "--samples to read files with remarks",
                                zeros + ": series 1 is constant (Failed partial inverse sweep# 3)",
                            }));
  // Four lines: the good file's three results and its record.
  EXPECT_EQ(Lines(run.out).size(), 4u);
  // 9 = header plus the 8 frequencies of --freqs 8.
  EXPECT_EQ(Lines(ReadBytes(ReplaceExtension(good, kICohTableSuffix))).size(), 9u);
  EXPECT_EQ(ReadBytes(ReplaceExtension(zeros, kModelFileSuffix)), "") << "nothing of a failed sweep is written";

  // With the number of samples given, the reader says where it stopped.
  const Outcome counted = RunCli({"--series", "2", "--samples", "11", header});
  // The whole of stderr is this single line.
  EXPECT_EQ(counted.err, header + ": error in file: line 1: \"ch1\" is not a number\n");
}

TEST(ArflowCli, RefusalsUseTheFieldMessagesOnOneLine) {
  ScratchFolder folder;
  const std::string good = folder.Write("good.txt", CoupledPair(100, 0.4));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--series", "5 "}, "error in number of time series"},
      {{"--order", "0"}, "error in AR order <1"},
      {{"--freqs", "12"},
       "error in number of discrete frequencies, must be power of two: 8 or 16 or 32 or 64 or 128 or 256 or ..."},
      // The samples limit an order beyond the frequencies first; the
      // frequencies where the samples would allow it.
      {{"--order", "5000"}, "too few samples: 2 series at AR order 5000 need at least 15002 samples, the file gives 100"},
      {{"--order", "16", "--freqs", "8"}, "error in AR order >= 2 x number of discrete frequencies"},
  };
  for (const Case& c : cases) {
    // The case's arguments are copied so the sample path can be appended as the last argument.
    std::vector<std::string> args = c.args;
    args.push_back(good);
    const Outcome run = RunCli(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, good + ": " + c.message + "\n");
    EXPECT_EQ(run.out, "");
  }
}

TEST(ArflowCli, OutdirTakesTheSameNames) {
  ScratchFolder folder;
  const std::string sample = folder.Write("pair.txt", CoupledPair(200, 0.3));
  const Outcome beside = RunCli({"--series", "2", "--order", "2", sample});
  ASSERT_EQ(beside.status, 0) << beside.err;
  // The nested folder doesn't exist before the run; status 0 and the files found below show that
  // the run makes it.
  const std::string outdir = folder.Path("results/run1");
  const Outcome into = RunCli({"--series", "2", "--order", "2", "--outdir", outdir, sample});
  ASSERT_EQ(into.status, 0) << into.err;
  for (std::string_view suffix : {kModelFileSuffix, kICohTableSuffix, kGPDCTableSuffix}) {
    // Inside --outdir the result keeps the sample's name, "pair.txt", with the usual suffix
    // swapped in.
    const std::string moved = ReplaceExtension(outdir + "/pair.txt", suffix);
    EXPECT_EQ(ReadBytes(moved), ReadBytes(ReplaceExtension(sample, suffix))) << moved;
    // Stdout names the paths inside --outdir.
    EXPECT_NE(into.out.find(moved), std::string::npos);
  }
}

// Series names the first value of each line: n lines of NV values.
std::string Columns(int n, int NV) {
  // Same generator as CoupledPair with seed 99: integers from -1000 to 1000, blank-separated, and
  // a newline after the NV-th value of each line.
  std::string text;
  unsigned state = 99;
  for (int t = 0; t < n; ++t) {
    for (int i = 0; i < NV; ++i) {
      state = state * 1103515245u + 12345u;
      text += std::to_string(static_cast<int>((state >> 8) % 2001) - 1000) + (i + 1 < NV ? " " : "\n");
    }
  }
  return text;
}

TEST(ArflowCli, RefusesWhatCantBeEstimatedAndWritesNothing) {
  // Each case gets a fresh folder, so the count of its entries below sees only that case's files.
  for (const testing_runs::EstimationCase& c : testing_runs::EstimationCases()) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const std::string sample = folder.Write("case.txt", c.text);
    const Outcome run = RunCli({"--series", c.series, "--order", "3", sample});
    // An empty message marks a case that must be estimated: the three results and the record on
    // stdout, status 0.
    if (c.message.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(Lines(run.out).size(), 4u) << "the three results and the record";
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // One line each: the explanation first, the line of a failed sweep after
    // it in parentheses.
    const std::string prefix = sample + ": ";
    // Asserted first, so the substr below can't run on text shorter than the prefix plus the
    // newline.
    ASSERT_TRUE(run.err.starts_with(prefix) && run.err.ends_with("\n")) << run.err;
    std::string message = run.err.substr(prefix.size(), run.err.size() - prefix.size() - 1);
    // "series 1 is constant (Failed partial inverse sweep# 3)" becomes "Failed partial inverse
    // sweep# 3\nseries 1 is constant". sweep + 2 skips " (", and the length drops the closing ")".
    if (const std::size_t sweep = message.find(" (Failed partial inverse sweep# "); sweep != std::string::npos) {
      message = message.substr(sweep + 2, message.size() - sweep - 3) + "\n" + message.substr(0, sweep);
    }
    EXPECT_TRUE(testing_runs::IsTheRefusal(c, message)) << run.err;
    // folder.Path("") is the folder itself; exactly one entry means only case.txt is there and no
    // partial result was left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path("")), {}), 1) << "only the input";
  }
}

TEST(ArflowCli, WithoutSeriesEachFileGivesItsOwnFromItsFirstLine) {
  ScratchFolder folder;
  const std::string two = folder.Write("two.txt", Columns(300, 2));
  const std::string three = folder.Write("three.txt", Columns(300, 3));
  const std::string five = folder.Write("five.txt", Columns(300, 5));
  const Outcome run = RunCli({"--order", "2", two, three, five});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // 12 = three files times the three results and the record.
  EXPECT_EQ(Lines(run.out).size(), 12u);
  for (const auto& [file, NV] : {std::pair{two, 2}, std::pair{three, 3}, std::pair{five, 5}}) {
    // NV lines of Sigma, then each A_k and an empty line after each: NV+2 sets.
    EXPECT_EQ(Lines(ReadBytes(ReplaceExtension(file, kModelFileSuffix))).size(), std::size_t(NV * 3 + 3)) << file;
    const std::vector<std::string> icoh = Lines(ReadBytes(ReplaceExtension(file, kICohTableSuffix)));
    ASSERT_FALSE(icoh.empty());
    // Row 1 is the first frequency, since row 0 is the header's empty row. It holds NV*NV values,
    // one per ordered pair including a series with itself; at() fails on a missing row instead of
    // reading past the end.
    EXPECT_EQ(Numbers(ReplaceExtension(file, kICohTableSuffix)).at(1).size(), std::size_t(NV * NV)) << file;
  }

  // A given --series that differs from the first line is warned of, and stays.
  const Outcome given = RunCli({"--series", "2", "--order", "2", "--samples", "300", five});
  EXPECT_EQ(given.status, 0) << given.err;
  EXPECT_EQ(given.err, five + ": warning: --series 2, but the first data line holds 5 values: only the first 2 "
                              "values of each line are read\n");
  // A larger --series is also kept: a row of 6 values spans two 3-value lines, and the 100 samples
  // take 600 of the file's 900 values.
  const Outcome more = RunCli({"--series", "6", "--order", "1", "--samples", "100", three});
  EXPECT_EQ(more.status, 0) << more.err;
  EXPECT_EQ(more.err, three + ": warning: --series 6, but the first data line holds 3 values: each row continues "
                              "on the next line\n");
}

TEST(ArflowCli, SaysWhereTheCountStoppedAndWhatTheFileIsNot) {
  ScratchFolder folder;
  std::string remarks;
  for (int t = 0; t < 100; ++t) remarks += std::to_string(t % 9) + " " +
                                           std::to_string(t * t % 11) + " " + std::to_string(t % 4) + " # note\n";
  const std::string with_remarks = folder.Write("remarks.txt", remarks);
  const std::string remark_at_end = folder.Write("late.txt", Columns(300, 3) + "# the end\n");
  // Comma-separated text is refused with and without --series, and the message points to .csv.
  const std::string commas = folder.Write("commas.txt", "1.0,2.0\n3.0,4.0\n");
  const std::string one_column = folder.Write("one.txt", "1\n2\n3\n");
  const std::string empty = folder.Write("empty.txt", "");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{with_remarks}, 1,
       with_remarks + ": the count of values stopped at line 1: \"#\" is not a number; give --samples to read files "
                      "with remarks\n"},
      {{"--order", "1", remark_at_end}, 0,
       remark_at_end + ": warning: the count of values stopped at line 301: \"#\" is not a number; give --samples "
                       "to read files with remarks\n"},
      {{commas}, 1,
       commas + ": line 1: \"1.0,2.0\" is not a number (values are separated by blanks; for CSV files use .csv)\n"},
      {{"--series", "2", commas}, 1,
       commas + ": line 1: \"1.0,2.0\" is not a number (values are separated by blanks; for CSV files use .csv)\n"},
      {{one_column}, 1,
       one_column + ": the first data line holds 1 value: give --series N for rows that continue on the next line\n"},
      {{empty}, 1, empty + ": the file holds no values\n"},
  };
  for (const Case& c : cases) {
    // Each case's file is its last argument, so the trace names the file.
    SCOPED_TRACE(c.args.back());
    const Outcome run = RunCli(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
  }
}

TEST(ArflowCli, DashReadsStandardInputIntoTheOutputFolder) {
  ScratchFolder folder;
  const std::string sample = folder.Write("pair.txt", CoupledPair(300, 0.3));
  const std::string outdir = folder.Path("out");
  // Arguments after the user are the stdout path, left empty so stdout is captured, and the stdin
  // path: the sample is fed as standard input to "-".
  const Outcome piped = RunCli({"--order", "2", "--outdir", outdir, "-"}, testing_cli::CliUser::kSelf, "", sample);
  ASSERT_EQ(piped.status, 0) << piped.err;
  const Outcome named = RunCli({"--order", "2", sample});
  ASSERT_EQ(named.status, 0) << named.err;
  std::string expected_out;
  for (std::string_view suffix : {kModelFileSuffix, kICohTableSuffix, kGPDCTableSuffix}) {
    // Standard input results are named "stdin" inside --outdir, and their bytes must equal those
    // of the run on the named file.
    const std::string result = ReplaceExtension(outdir + "/stdin", suffix);
    expected_out += result + "\n";
    EXPECT_EQ(ReadBytes(result), ReadBytes(ReplaceExtension(sample, suffix))) << result;
  }
  EXPECT_EQ(piped.out, expected_out + ReplaceExtension(outdir + "/stdin", kModelRecordSuffix) + "\n");

  const Outcome refused = RunCli({"--outdir", outdir, "-"}, testing_cli::CliUser::kSelf, "",
                                 folder.Write("short.txt", "1 2\n3 4\n"));
  EXPECT_EQ(refused.status, 1);
  // "stdin: " takes the place of the file name. No --order was given, so the default order 3
  // appears, and a refused input gives status 1, not the usage status 2.
  EXPECT_EQ(refused.err, "stdin: too few samples: 2 series at AR order 3 need at least 11 samples, the file gives 2\n");

  const Outcome no_outdir = RunCli({"-"}, testing_cli::CliUser::kSelf, "", sample);
  // "-" without --outdir is a usage error (status 2), and so is "-" given twice.
  EXPECT_EQ(no_outdir.status, 2);
  EXPECT_NE(no_outdir.err.find("give --outdir"), std::string::npos) << no_outdir.err;
  EXPECT_EQ(RunCli({"--outdir", outdir, "-", "-"}, testing_cli::CliUser::kSelf, "", sample).status, 2);
}

TEST(AnalyseFile, TwoRunsInOneProcessGiveTheBytesOfEachRunAlone) {
  ScratchFolder folder;
  struct Run {
    std::string name, file;
    CliOptions options;
  };
  // Each run is done first as its own process and then both in one process through AnalyseFile.
  // Equal bytes show that the second call keeps nothing of the first.
  Run runs[2] = {{"a.txt", folder.Write("a.txt", CoupledPair(400, 0.5)), {}},
                 {"b.txt", folder.Write("b.txt", ReadBytes(ARFLOW_EXAMPLE_FILE)), {}}};
  // The two runs differ in series, order and frequencies, so any setting carried over from one
  // call to the next would change the bytes.
  runs[0].options.series = "2";
  runs[0].options.order = "4";
  runs[0].options.freqs = "64";
  runs[1].options.order = "3";
  runs[1].options.freqs = "256";

  // Three results per run, in run order and then in suffix order; the second pass below reads them
  // in the same order.
  std::vector<std::string> alone;
  for (const Run& r : runs) {
    const Outcome outcome = RunCli({"--series", r.options.series, "--order", r.options.order, "--freqs",
                                            r.options.freqs, "--outdir", folder.Path("alone"), r.file});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    for (std::string_view suffix : {kModelFileSuffix, kICohTableSuffix, kGPDCTableSuffix})
      alone.push_back(ReadBytes(ReplaceExtension(folder.Path("alone/" + r.name), suffix)));
  }
  std::ostringstream out, err;
  ProgressBar quiet(stderr);
  // The output folder is made here, before either call writes into it.
  std::filesystem::create_directory(folder.Path("together"));
  for (Run& r : runs) {
    r.options.outdir = folder.Path("together");
    // Both calls share the same out and err streams; a false result is shown with what err
    // collected.
    ASSERT_TRUE(AnalyseFile(r.options, r.file, out, err, quiet)) << err.str();
  }
  std::size_t k = 0;
  for (const Run& r : runs)
    for (std::string_view suffix : {kModelFileSuffix, kICohTableSuffix, kGPDCTableSuffix}) {
      const std::string together = ReadBytes(ReplaceExtension(folder.Path("together/" + r.name), suffix));
      // Checked as not empty, so a missing file in both passes can't count as equal.
      EXPECT_FALSE(together.empty());
      EXPECT_EQ(together, alone[k++]) << r.name << suffix;
    }
}

}  // namespace
}  // namespace arflow

namespace arflow {
namespace {

TEST(ArflowCli, MeasuresAddTheirTablesAndLeaveTheResultFilesAsTheyWere) {
  ScratchFolder folder;
  const std::string plain = folder.Write("plain.txt", ReadBytes(ARFLOW_EXAMPLE_FILE));
  const std::string all = folder.Write("all.txt", ReadBytes(ARFLOW_EXAMPLE_FILE));
  // A run without --measures is the reference for the usual three files.
  ASSERT_EQ(RunCli({"--series", "5", "--order", "3", "--freqs", "16", plain}).status, 0);
  const Outcome run = RunCli({"--series", "5", "--order", "3", "--freqs", "16", "--measures", "all", all});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> expected;
  // The further tables come between the three usual files and the record, in this fixed order.
  for (const char* suffix : {"-Noisevar-ARcoeff.txt", "-iCoh.txt", "-gPDC.txt", "-PDC.txt", "-DTF.txt", "-gDTF.txt",
                             "-ffDTF.txt", "-dDTF.txt", "-Coh.txt", "-pCoh.txt", "-sGC.txt", "-GC.txt", "-model.json"})
    expected.push_back(ReplaceExtension(all, suffix));
  EXPECT_EQ(Lines(run.out), expected);
  // Asking for more measures must leave the model, iCoh and gPDC files byte for byte as they are
  // without them.
  for (std::string_view suffix : {kModelFileSuffix, kICohTableSuffix, kGPDCTableSuffix})
    EXPECT_EQ(ReadBytes(ReplaceExtension(all, suffix)), ReadBytes(ReplaceExtension(plain, suffix))) << suffix;
  // Each source's PDC over its targets sums to 1 at every frequency, to the
  // tables' eight digits.
  const std::vector<std::vector<double>> pdc = Numbers(ReplaceExtension(all, "-PDC.txt"));
  // 17 = header plus the 16 frequencies of --freqs 16.
  ASSERT_EQ(pdc.size(), 17u);
  for (std::size_t line = 1; line < pdc.size(); ++line) {
    // 25 = 5 x 5 ordered pairs, self-pairs included.
    ASSERT_EQ(pdc[line].size(), 25u);
    for (int a = 0; a < 5; ++a) {
      double sum = 0;
      // Column a*5 + b is the pair [a+1>b+1], the influence of a on b, so this sums one source
      // over all its targets, itself included.
      for (int b = 0; b < 5; ++b) sum += pdc[line][a * 5 + b];
      // 5e-8 allows for the eight printed digits of each of the five cells.
      EXPECT_NEAR(sum, 1.0, 5e-8) << line << " " << a;
    }
  }
  // Only the record of a run with --measures mentions "measures".
  EXPECT_NE(ReadBytes(ReplaceExtension(all, "-model.json")).find("\"measures\""), std::string::npos);
  EXPECT_EQ(ReadBytes(ReplaceExtension(plain, "-model.json")).find("\"measures\""), std::string::npos);
}

TEST(ArflowCli, SurrogatesWriteTheThresholdsOfEveryMeasureAskedFor) {
  ScratchFolder folder;
  const std::string input = folder.Write("s.txt", ReadBytes(ARFLOW_EXAMPLE_FILE));
  const Outcome run = RunCli({"--series", "5", "--order", "3", "--freqs", "8", "--measures", "dtf,gc", "--significance",
                              "surrogate", "--surrogates", "20", input});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> expected;
  for (const char* suffix : {"-Noisevar-ARcoeff.txt", "-iCoh.txt", "-gPDC.txt", "-iCoh-threshold.txt",
                             "-gPDC-threshold.txt", "-DTF-threshold.txt", "-GC-threshold.txt", "-DTF.txt", "-GC.txt",
                             "-model.json"})
    expected.push_back(ReplaceExtension(input, suffix));
  EXPECT_EQ(Lines(run.out), expected);
  // 9 = header plus the 8 frequencies.
  EXPECT_EQ(Numbers(ReplaceExtension(input, "-DTF-threshold.txt")).size(), 9u);
  EXPECT_EQ(Numbers(ReplaceExtension(input, "-GC-threshold.txt")).size(), 3u);
  EXPECT_NE(ReadBytes(ReplaceExtension(input, "-model.json")).find("\"surrogate_threshold\""), std::string::npos);
}

}  // namespace
}  // namespace arflow
