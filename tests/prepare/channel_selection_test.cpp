/*
 * Tests ChooseChannels, which turns the selection texts and a recording header into a
 * ChannelChoice or throws std::invalid_argument whose message says what to change. A ChannelChoice
 * holds zero-based channel places, a first sample, a sample count, the rate and the channels left
 * out. Header() and HeaderOfTypes() build the recordings, and each test walks a table of cases. It
 * checks either the places chosen, in the order given, with the window, or the exact text of the
 * refusal.
 */
#include "prepare/channel_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace arflow {
namespace {

// Five channels, each at 256 Hz with 2560 samples, so the recording lasts 10 s. The last channel
// is named "2" so that a name can collide with a channel number.
RecordingHeader Header() {
  RecordingHeader header;
  header.format = "edf";
  for (const char* name : {"Fz", "Cz", "Pz", "F3-A1", "2"}) header.channels.push_back({name, 256.0, 2560, "uV", "eeg"});
  return header;
}

// The window's ticks: places in the file, which a channel named "2" can't
// shadow, checked against the file they were read from.
TEST(ChannelSelection, TakesThePickedPlacesAndRefusesThoseOfAnotherFile) {
  SelectionTexts texts;
  // Picked places are zero-based and kept in the order ticked: {4, 0} is the channel named "2",
  // then Fz.
  texts.picked = std::vector<int32_t>{4, 0};
  EXPECT_EQ(ChooseChannels(texts, Header()).selection.channels, (std::vector<int32_t>{4, 0}));
  struct Case {
    const char* name;
    std::vector<int32_t> picked;
    const char* message;
  };
  // The five places run from 0 to 4, so 5 lies beyond the file. A place given twice gets the same
  // message as a place beyond the file, not the message for a name chosen twice.
  for (const Case& c : {Case{"one", {1}, "choose at least 2 channels: the analysis needs 2 time series or more"},
                        Case{"beyond", {1, 5}, "the channels chosen are not those of this file: choose them again"},
                        Case{"twice", {1, 1}, "the channels chosen are not those of this file: choose them again"}}) {
    SCOPED_TRACE(c.name);
    texts.picked = c.picked;
    // ADD_FAILURE runs only if ChooseChannels returns. A refusal jumps to the catch, which
    // compares the exact message.
    try {
      ChooseChannels(texts, Header());
      ADD_FAILURE() << "not refused";
    } catch (const std::invalid_argument& refusal) {
      EXPECT_STREQ(refusal.what(), c.message);
    }
  }
}

TEST(ChannelSelection, TakesNamesNumbersAndRangesInTheOrderGiven) {
  struct Case {
    std::string channels;
    std::vector<int32_t> chosen;
  };
  // Numbers in the text are one-based and map to zero-based places: "1-3" gives 0, 1, 2. An empty
  // text takes every channel, and blanks around items are dropped. "F3-A1" is taken as a channel
  // name, not as a range, because a channel bears that name. "4-5,1" gives 3, 4, 0.
  const Case cases[] = {
      {"", {0, 1, 2, 3, 4}},
      {"Pz,Fz", {2, 0}},
      {" Cz , 1 ", {1, 0}},
      {"1-3", {0, 1, 2}},
      {"F3-A1,Fz", {3, 0}},
      {"2,3", {4, 2}},  // a channel named "2" wins over the number
      {"4-5,1", {3, 4, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels);
    // With start and duration empty, the window is the whole recording at the channels' rate:
    // first 0, count 2560, rate 256.
    const ChannelChoice choice = ChooseChannels({c.channels, "", ""}, Header());
    EXPECT_EQ(choice.selection.channels, c.chosen);
    EXPECT_EQ(choice.selection.first, 0);
    EXPECT_EQ(choice.selection.count, 2560);
    EXPECT_EQ(choice.rate_hz, 256.0);
  }
}

// A BDF of three EEG channels, an EOG, an ECG and its Status channel.
RecordingHeader HeaderOfTypes() {
  // All six channels are at 512 Hz with 5120 samples; only the type strings differ.
  RecordingHeader header;
  header.format = "bdf";
  const std::pair<const char*, const char*> channels[] = {{"Fp1", "eeg"},  {"Fp2", "eeg"}, {"C3", "eeg"},
                                                          {"HEOG", "eog"}, {"ECG", "ecg"}, {"Status", "stim"}};
  for (const auto& [name, type] : channels) header.channels.push_back({name, 512.0, 5120, "uV", type});
  return header;
}

TEST(ChannelSelection, LeavesOutTriggerChannelsUnlessNamedAndTakesTypesAndRangesOfNames) {
  struct Case {
    std::string channels;
    std::vector<int32_t> chosen;
    std::vector<std::string> left_out;
  };
  // An empty text takes every channel but the stim one and reports it in left_out. Naming Status,
  // or its type "stim", takes it and leaves nothing out. Types match in any case ("EOG"). A range
  // of names runs in file order, and "C3-C3" is a range of one.
  const Case cases[] = {
      {"", {0, 1, 2, 3, 4}, {"Status (trigger channel)"}},
      {"Fp1,Status", {0, 5}, {}},
      {"stim,C3", {5, 2}, {}},
      {"eeg", {0, 1, 2}, {}},
      {"EOG,ecg", {3, 4}, {}},
      {"Fp2-HEOG", {1, 2, 3}, {}},
      {"C3-C3,ECG", {2, 4}, {}},
      {"1-2,ECG-Status", {0, 1, 4, 5}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels);
    const ChannelChoice choice = ChooseChannels({c.channels, "", ""}, HeaderOfTypes());
    EXPECT_EQ(choice.selection.channels, c.chosen);
    EXPECT_EQ(choice.left_out, c.left_out);
  }
  // Gives the refusal's message, or "chosen" when ChooseChannels returns without throwing.
  const auto refusal = [](const std::string& channels) {
    try {
      ChooseChannels({channels, "", ""}, HeaderOfTypes());
    } catch (const std::invalid_argument& error) {
      return std::string(error.what());
    }
    return std::string("chosen");
  };
  EXPECT_EQ(refusal("HEOG-Fp2"), "--channels HEOG-Fp2: Fp2 comes before HEOG in the file; give the range as Fp2-HEOG");
  EXPECT_EQ(refusal("emg"), "--channels: the file has no channel of type emg");
  // Names match only with the same case, so "fp1" is unknown and the message lists three names.
  // "Fp1,eeg" chooses Fp1 twice, because the type eeg takes it again.
  EXPECT_EQ(refusal("fp1,eeg"), "--channels: no channel is named \"fp1\"; the closest names in the file are Fp1, Fp2, C3");
  EXPECT_EQ(refusal("Fp1,eeg"), "--channels: channel Fp1 is chosen twice");
  EXPECT_EQ(refusal("Stat"), "--channels: no channel is named \"Stat\"; the closest names in the file are Status, "
                             "Fp1, Fp2");
}

TEST(ChannelSelection, TakesTheWindowInSecondsOrSamples) {
  struct Case {
    std::string start, duration;
    int64_t first, count;
  };
  // Seconds are multiplied by the rate of 256 Hz, and a trailing "s" gives samples. Start "1" is
  // sample 256 and runs to the end: 2560 - 256 = 2304. Start "9.99" is 2557.44, which becomes
  // 2557, and leaves 3 samples.
  const Case cases[] = {
      {"1", "", 256, 2304},
      {"0.5", "2", 128, 512},
      {"640s", "100s", 640, 100},
      {"", "9.998", 0, 2559},  // 2559.488 samples round to 2559
      {"9.99", "", 2557, 3},
      {"2559s", "1s", 2559, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + " " + c.duration);
    const ChannelChoice choice = ChooseChannels({"Fz,Cz", c.start, c.duration}, Header());
    EXPECT_EQ(choice.selection.first, c.first);
    EXPECT_EQ(choice.selection.count, c.count);
  }
}

TEST(ChannelSelection, RefusesWithWhatToChange) {
  // In mixed, Pz runs at 512 Hz, so the channels taken by default have two rates. In no_rate,
  // every rate is cleared, so seconds can't be turned into samples.
  RecordingHeader mixed = Header();
  mixed.channels[2].rate_hz = 512.0;
  mixed.channels[2].samples = 5120;
  RecordingHeader no_rate = Header();
  for (ChannelHeader& channel : no_rate.channels) channel.rate_hz.reset();
  struct Case {
    const char* name;
    SelectionTexts texts;
    // A reference, not a copy: each case refers to header, mixed or no_rate, which all outlive the
    // loop.
    const RecordingHeader& header;
    std::string message;
  };
  const RecordingHeader header = Header();
  // Channel numbers run from 1 to 5, so "0" and "9" are refused. Start 10 s is sample 2560, the
  // end, and is refused. Start 9 s leaves 256 samples, fewer than the 512 that 2 s asks for.
  // "2.5s" is a fractional count of samples, and "1e300" is refused as far beyond the end.
  const Case cases[] = {
      {"unknown name", {"Fz,Oz", "", ""}, header,
       "--channels: no channel is named \"Oz\"; the closest names in the file are Fz, Cz, Pz"},
      {"number beyond", {"6", "", ""}, header, "--channels: there is no channel 6; the file has 5 (Fz, Cz, Pz, F3-A1, 2)"},
      {"number zero", {"0", "", ""}, header, "--channels: there is no channel 0; the file has 5 (Fz, Cz, Pz, F3-A1, 2)"},
      {"range beyond", {"3-9", "", ""}, header,
       "--channels: there is no channel 9; the file has 5 (Fz, Cz, Pz, F3-A1, 2)"},
      {"twice", {"Fz,1", "", ""}, header, "--channels: channel Fz is chosen twice"},
      {"empty item", {"Fz,,Cz", "", ""}, header, "--channels \"Fz,,Cz\" has an empty item"},
      {"mixed rates", {"", "", ""}, mixed,
       "the channels have different sampling rates (Fz: 256 Hz, Pz: 512 Hz); choose channels of one rate with "
       "--channels"},
      {"start at the end", {"", "10", ""}, header,
       "--start 10 is sample 2560, not before the end of the recording (2560 samples, 256 Hz)"},
      {"start beyond the end", {"", "3000s", ""}, header,
       "--start 3000s is sample 3000, not before the end of the recording (2560 samples, 256 Hz)"},
      {"window past the end", {"", "9", "2"}, header,
       "--duration 2 is 512 samples, but only 256 follow the start in the recording (2560 samples, 256 Hz)"},
      {"empty window", {"", "", "0s"}, header, "--duration 0s holds no sample"},
      {"seconds without a rate", {"", "1.5", ""}, no_rate,
       "--start \"1.5\": the file states no sampling rate, so give samples, as \"640s\""},
      {"negative", {"", "-1", ""}, header, "--start \"-1\": give seconds, as \"2.5\", or samples, as \"640s\""},
      {"not a time", {"", "", "1m"}, header, "--duration \"1m\": give seconds, as \"2.5\", or samples, as \"640s\""},
      {"fractional samples", {"", "2.5s", ""}, header,
       "--start \"2.5s\": a count of samples is a whole number of at least 0, as in \"640s\""},
      {"huge", {"", "1e300", ""}, header, "--start \"1e300\": that is far beyond the end of the recording"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ChooseChannels(c.texts, c.header);
      ADD_FAILURE() << "chosen without a refusal";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace arflow
