/*
 * Checks OpenEeglab against MNE's reading of EEGLAB sets written by a Python script. Each
 * parameterised case writes one set for its version, layout, data place and trial count. It writes
 * the same set again as v6 for MNE to read, then compares the header, a window of samples and the
 * events. A second test makes broken sets, either through a named change the script applies or by
 * altering the files afterwards, and expects each to be refused with its exact message. WriteSet
 * makes every file, and a false from it skips the test rather than failing it.
 */
#include "toolkit/reader_program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/mne_reading.h"
#include "tests/scratch_folder.h"

namespace arflow {
namespace {

using testing_files::ScratchFolder;
using namespace testing_recordings;

// Writes a set by tests/reference/eeglab_set.py (scipy.io.savemat for v6
// and v7, h5py for v7.3), with a change of its content where one is named;
// false where Python, scipy or h5py is missing.
bool WriteSet(const std::string& version, const std::string& layout, const std::string& data, int trials,
              const std::string& path, const std::string& change = "") {
  // A macro value of false means there is no interpreter to run, so nothing is written and the
  // caller skips.
  if (std::string(ARFLOW_REFERENCE_PYTHON) == "false") return false;  // no Debian python3
  // ARFLOW_EEGLAB_SET joins the literal before it by adjacency. Only the path is single-quoted, so
  // a scratch path with spaces stays one argument; change is appended bare, and an empty change
  // adds just a trailing space.
  const std::string command = std::string(ARFLOW_REFERENCE_PYTHON) + " " ARFLOW_EEGLAB_SET " " + version + " " +
                              layout + " " + data + " " + std::to_string(trials) + " '" + path + "' " + change;
  const int status = std::system(command.c_str());
  // std::system returns a wait status, so WEXITSTATUS extracts the script's exit code. An exit
  // code of 77 returns false without a failure; any other nonzero status also adds a failure
  // naming the command.
  if (status != 0 && WEXITSTATUS(status) != 77) ADD_FAILURE() << command;
  return status == 0;
}

// One row of the suite: the file version, variable layout and data place WriteSet is told to
// produce, and how many trials.
struct SetCase {
  const char* version;  // v6, v7 (compressed) or v7.3 (HDF5)
  const char* layout;   // struct: inside a variable EEG; top: EEGLAB 2021's variables
  const char* data;     // set or fdt
  // 1 gives a continuous set; more gives an epoched one whose samples the test expects split
  // evenly across trials.
  int trials;
};

// gtest finds this overload by argument-dependent lookup and uses it to print the parameter in
// failure messages instead of raw bytes.
void PrintTo(const SetCase& c, std::ostream* out) {
  *out << c.version << " " << c.layout << " " << c.data << " " << c.trials << " trials";
}

std::string NameOf(const ::testing::TestParamInfo<SetCase>& info) {
  std::string name = std::string(info.param.version) + info.param.layout + info.param.data +
                     (info.param.trials > 1 ? "Epoched" : "Continuous");
  // gtest parameter names allow only letters, digits and underscores, so "v7.3" + "top" + "fdt" +
  // "Epoched" becomes v73topfdtEpoched.
  std::erase(name, '.');
  return name;
}

class EeglabSet : public ::testing::TestWithParam<SetCase> {};

// MNE reads no v7.3 file without pymatreader, which Debian doesn't have: a
// v7.3 set is held to MNE's reading of the same set saved as v6, in the
// same layout with its samples in the same place.
TEST_P(EeglabSet, EqualsMnesReading) {
  const SetCase& c = GetParam();
  ScratchFolder folder;
  const std::string path = folder.Path("x.set");
  if (!WriteSet(c.version, c.layout, c.data, c.trials, path)) GTEST_SKIP() << "scipy or h5py is missing";
  // The v6 copy goes in its own subfolder so it can keep the name x.set, with any x.fdt beside it,
  // without overwriting the set under test.
  std::filesystem::create_directory(folder.Path("v6"));
  const std::string v6 = folder.Path("v6/x.set");
  if (!WriteSet("v6", c.layout, c.data, c.trials, v6)) GTEST_SKIP() << "scipy is missing";
  const nlohmann::json mne = MneReading(v6);
  if (mne.is_null()) GTEST_SKIP() << "MNE is missing (python3-mne)";

  const auto reader = OpenEeglab(path);
  const RecordingHeader& header = reader->header();
  EXPECT_EQ(header.format, "eeglab");
  // mne["data"] holds one array per channel, so the first one's length is the sample count over
  // all trials; for example, 900 samples over 3 trials expects trial lengths of 300 each.
  const int64_t samples = static_cast<int64_t>(mne["data"][0].size());
  // A continuous set must report no trial lengths at all, not one trial.
  EXPECT_EQ(header.trial_lengths, c.trials > 1 ? std::vector<int64_t>(c.trials, samples / c.trials)
                                               : std::vector<int64_t>{});
  ASSERT_EQ(header.channels.size(), mne["channels"].size());
  for (std::size_t k = 0; k < header.channels.size(); ++k) {
    EXPECT_EQ(header.channels[k].name, mne["channels"][k].get<std::string>());
    EXPECT_EQ(header.channels[k].unit, mne["units"][k].get<std::string>());
    EXPECT_EQ(header.channels[k].rate_hz, mne["rate"].get<double>());
    EXPECT_EQ(header.channels[k].samples, samples);
  }
  EXPECT_EQ(header.channels[2].type, "eog");
  // The last channel first, and a window away from both ends.
  Matrix x;
  // Putting channel 3 first makes the column order differ from the file's order, so the requested
  // order must be honoured.
  const std::vector<int32_t> channels = {3, 0, 1, 2};
  reader->Read({channels, 1, samples - 2}, x);
  for (int32_t i = 1; i <= x.NR; ++i) {
    for (int32_t j = 1; j <= x.NC; ++j) {
      // Matrix rows are 1-based and MNE's arrays 0-based, and the window starts at sample 1, so
      // row i lines up with MNE's sample i.
      const double expected = mne["data"][channels[j - 1]][i].get<double>();
      // The tolerance is relative, so an expected sample of zero must be matched exactly.
      ASSERT_LE(std::abs(x[i][j] - expected), 1e-9 * std::abs(expected))
          << "sample " << i << ", channel " << channels[j - 1] + 1 << ": " << x[i][j] << " against " << expected;
    }
  }
  Destroy1(x);
  ASSERT_EQ(header.events.size(), mne["annotations"].size());
  for (std::size_t e = 0; e < header.events.size(); ++e) {
    const nlohmann::json& annotation = mne["annotations"][e];
    EXPECT_EQ(header.events[e].onset, annotation["onset"].get<int64_t>()) << e;
    EXPECT_EQ(header.events[e].duration, annotation["duration"].get<int64_t>()) << e;
    EXPECT_EQ(header.events[e].description, annotation["description"].get<std::string>()) << e;
  }
  // Each of MNE's events is one of ours, at its sample under its name.
  for (std::size_t e = 0; e < mne["events"].size(); ++e) {
    const nlohmann::json& event = mne["events"][e];
    // MNE's events are compared one for one, in order, with ours; the event's description is
    // looked up among MNE's name-to-code map.
    const auto code = mne["codes"].find(header.events[e].description);
    EXPECT_EQ(header.events[e].onset, event[0].get<int64_t>()) << event.dump();
    // Both the lookup must succeed and the code MNE gave that name must equal the event's second
    // column.
    EXPECT_TRUE(code != mne["codes"].end() && *code == event[1]) << event.dump();
  }
  // Equal counts mean that neither side holds an event the other lacks.
  EXPECT_EQ(mne["events"].size(), header.events.size());
}

// All four layout and place combinations run continuous for v6 and v7.3; v7.3 runs all four
// epoched too, and v6 two of them. v7 has two cases, both with data in the set.
INSTANTIATE_TEST_SUITE_P(EveryVersionLayoutAndPlace, EeglabSet,
                         ::testing::ValuesIn(std::vector<SetCase>{
                             {"v6", "struct", "set", 1}, {"v6", "struct", "fdt", 1},
                             {"v6", "top", "set", 1}, {"v6", "top", "fdt", 1},
                             {"v6", "struct", "set", 3}, {"v6", "top", "fdt", 3},
                             {"v7", "struct", "set", 1}, {"v7", "top", "set", 3},
                             {"v7.3", "struct", "set", 1}, {"v7.3", "struct", "fdt", 1},
                             {"v7.3", "top", "set", 1}, {"v7.3", "top", "fdt", 1},
                             {"v7.3", "struct", "set", 3}, {"v7.3", "struct", "fdt", 3},
                             {"v7.3", "top", "set", 3}, {"v7.3", "top", "fdt", 3},
                         }),
                         NameOf);

// Each case writes a top-layout, single-trial set and expects OpenEeglab to throw a RecordingError
// with exactly the given text.
TEST(EeglabReader, RefusesASetThatDoesntDescribeItsData) {
  struct Case {
    const char* name;
    const char* version;
    const char* data;
    const char* change;  // as eeglab_set.py makes it, or a change of the files here
    std::string message;
  };
  const Case cases[] = {
      {"no rate", "v6", "set", "no-srate",
       "not an EEGLAB set: it holds neither a structure EEG nor EEGLAB's fields srate and data"},
      {"a rate of zero", "v7.3", "set", "zero-srate", "EEG.srate is not a positive number of Hz"},
      {"a sample short", "v6", "set", "short-data", "EEG.data holds 4 x 299 numbers, not nbchan x pnts (4 x 300)"},
      {"an event without a latency", "v7.3", "fdt", "no-latency", "EEG.event(1).latency is not a number of samples"},
      {"too few channel names", "v6", "fdt", "short-chanlocs", "EEG.chanlocs holds 3 channels for EEG.nbchan 4"},
      {"the .fdt cut short", "v7.3", "fdt", "cut-fdt",
       "the data file \"x.fdt\" holds 4796 bytes, not the 4800 of 4 channels x 300 samples of float32: it is cut "
       "short or the set is wrong"},
      {"no .fdt", "v6", "fdt", "no-fdt", "the data file \"x.fdt\" that EEG.data names is not beside the set, nor is "
                                         "\"x.fdt\""},
      {"not a MATLAB file", "v6", "set", "text",
       "not a MATLAB file that matio reads (an EEGLAB set is one, of MATLAB's v6, v7 or v7.3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const std::string path = folder.Path("x.set");
    const std::string change = c.change;
    // cut-fdt, no-fdt and text are applied here to a normally written set, so the script gets no
    // change for them.
    const bool here = change == "cut-fdt" || change == "no-fdt" || change == "text";
    if (!WriteSet(c.version, "top", c.data, 1, path, here ? "" : change)) GTEST_SKIP() << "scipy or h5py is missing";
    // 4 channels x 300 samples x 4 bytes is 4800; 4796 drops one float32, matching the message.
    if (change == "cut-fdt") std::filesystem::resize_file(folder.Path("x.fdt"), 4796);
    if (change == "no-fdt") std::filesystem::remove(folder.Path("x.fdt"));
    // Overwrites the set with plain text, so it is no MATLAB file at all.
    if (change == "text") folder.Write("x.set", "1 2 3\n4 5 6\n");
    try {
      // The returned reader is discarded; only whether it throws, and with what text, matters.
      OpenEeglab(path);
      ADD_FAILURE() << "opened without a refusal";
    } catch (const RecordingError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace arflow
