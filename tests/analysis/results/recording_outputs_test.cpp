// The names, the rate and the window of a recording on the run's outputs:
// the model record and the CSV.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "analysis/results/model_record.h"
#include "analysis/results/spectra_csv.h"
#include "tests/scratch_folder.h"

namespace arflow {
namespace {

using testing_files::ReadBytes;
using testing_files::ScratchFolder;

TEST(RecordingOutputs, TheModelRecordKeepsChannelsRateAndWindow) {
  ScratchFolder folder;
  ModelRecord record;
  record.input = "s.edf";
  // The braces fill the source in member order. The read-back checks below name the members:
  // format, channels, sampling rate, first sample, samples, units, types, left-out channels and
  // event counts.
  record.source = {"bdf", {"Fz", "EXG1"}, 256.0, 512, 1024, {"uV", "mV"}, {"eeg", "eog"}, {"Status (trigger channel)"},
                   {{"255", 3}, {"Stimulus/S  1", 2}}, {}};
  WriteModelRecord(folder.Path("s-model.json"), record);
  const nlohmann::json json = nlohmann::json::parse(ReadBytes(folder.Path("s-model.json")));
  // Channels are written as objects that pair each name with the unit and type at the same
  // position.
  EXPECT_EQ(json.at("channels"), nlohmann::json::parse(R"([{"name": "Fz", "unit": "uV", "type": "eeg"},
                                                            {"name": "EXG1", "unit": "mV", "type": "eog"}])"));
  EXPECT_EQ(json.at("sampling_rate_hz"), 256.0);
  // start_s and duration_s come from the rate: 512 / 256 = 2 s and 1024 / 256 = 4 s.
  EXPECT_EQ(json.at("source"),
            nlohmann::json({{"format", "bdf"}, {"first_sample", 512}, {"samples", 1024},
                            {"left_out", {"Status (trigger channel)"}},
                            {"events", {{"255", 3}, {"Stimulus/S  1", 2}}}, {"start_s", 2.0}, {"duration_s", 4.0}}));
  const ModelRecord back = ReadModelRecord(folder.Path("s-model.json"));
  EXPECT_EQ(back.source.format, "bdf");
  EXPECT_EQ(back.source.channels, record.source.channels);
  EXPECT_EQ(back.source.units, record.source.units);
  EXPECT_EQ(back.source.types, record.source.types);
  EXPECT_EQ(back.source.left_out, record.source.left_out);
  EXPECT_EQ(back.source.event_counts, record.source.event_counts);
  // A record written before the units were kept lists the names alone.
  nlohmann::json names_alone = json;
  // The older form is rebuilt from the new JSON: plain channel names, with no left_out and no
  // events in the source.
  names_alone["channels"] = {"Fz", "EXG1"};
  names_alone["source"].erase("left_out");
  names_alone["source"].erase("events");
  folder.Write("old-model.json", names_alone.dump());
  const ModelRecord old = ReadModelRecord(folder.Path("old-model.json"));
  EXPECT_EQ(old.source.channels, record.source.channels);
  // The missing units and left-out channels read back as empty lists rather than as an error.
  EXPECT_TRUE(old.source.units.empty());
  EXPECT_TRUE(old.source.left_out.empty());
  EXPECT_EQ(back.source.sampling_rate_hz, 256.0);
  EXPECT_EQ(back.source.first_sample, 512);
  EXPECT_EQ(back.source.samples, 1024);
}

TEST(RecordingOutputs, PlainTextHasNoNamesAndNoRate) {
  ScratchFolder folder;
  ModelRecord record;
  record.input = "s.txt";
  record.samples = 300;
  record.source.samples = 300;
  WriteModelRecord(folder.Path("s-model.json"), record);
  const nlohmann::json json = nlohmann::json::parse(ReadBytes(folder.Path("s-model.json")));
  // Without a rate or channel names, both keys are written as null, and so are start_s and
  // duration_s in the source.
  EXPECT_TRUE(json.at("channels").is_null());
  EXPECT_TRUE(json.at("sampling_rate_hz").is_null());
  EXPECT_EQ(json.at("source"),
            nlohmann::json::parse(R"({"format": "text", "first_sample": 0, "samples": 300, "left_out": [], "events": {}, "start_s": null,
                                      "duration_s": null})"));
  // A record written before these keys reads as plain text.
  nlohmann::ordered_json old = nlohmann::ordered_json::parse(ReadBytes(folder.Path("s-model.json")));
  for (const char* key : {"channels", "sampling_rate_hz", "source"}) old.erase(key);
  folder.Write("old-model.json", old.dump());
  const ModelRecord back = ReadModelRecord(folder.Path("old-model.json"));
  EXPECT_EQ(back.source.format, "text");
  EXPECT_TRUE(back.source.channels.empty());
  // The source's sample count comes back as 300 even with the source key gone, matching the
  // record's top-level samples.
  EXPECT_EQ(back.source.samples, 300);
}

TEST(RecordingOutputs, TheCsvNamesThePairsAndGivesHertz) {
  ScratchFolder folder;
  const ConnectivityTable icoh{2, 2, {0, 0, 0, 0.032, 0, 0.00125, 0, 0}};
  const ConnectivityTable gpdc{2, 2, {0, 0, 0, 0.1, 0, 0.5, 0, 0}};
  WriteSpectraCsv(folder.Path("a.csv"), icoh, gpdc, nullptr, {{"Fz", "C\"z, left"}, 250.0, {}});
  // There is one row per line for each pair of different series, so the diagonal pairs get no
  // rows. A name holding a quote or comma is quoted with its quote doubled. frequency_hz is
  // frequency × rate, so 0.25 × 250 = 62.5.
  EXPECT_EQ(ReadBytes(folder.Path("a.csv")),
            "from,to,from_name,to_name,frequency,frequency_hz,icoh,gpdc\r\n"
            "1,2,Fz,\"C\"\"z, left\",0,0,0,0\r\n"
            "1,2,Fz,\"C\"\"z, left\",0.25,62.5,0.032,0.1\r\n"
            "2,1,\"C\"\"z, left\",Fz,0,0,0,0\r\n"
            "2,1,\"C\"\"z, left\",Fz,0.25,62.5,0.00125,0.5\r\n");
  // With no rate, the frequency_hz column is left out. With every unit empty, there are no unit
  // columns.
  WriteSpectraCsv(folder.Path("b.csv"), icoh, gpdc, nullptr, {{"Fz", "Cz"}, std::nullopt, {"", ""}});
  // The 47-character header plus "1," of the first row makes 49 characters.
  EXPECT_EQ(ReadBytes(folder.Path("b.csv")).substr(0, 49), "from,to,from_name,to_name,frequency,icoh,gpdc\r\n1,");
  // One name for two series is refused.
  EXPECT_THROW(WriteSpectraCsv(folder.Path("c.csv"), icoh, gpdc, nullptr, {{"Fz"}, std::nullopt, {}}),
               std::invalid_argument);
  // The units of a recording that states them, each pair's own.
  WriteSpectraCsv(folder.Path("d.csv"), icoh, gpdc, nullptr, {{"Fz", "EMG"}, 250.0, {"µV", "mV"}});
  // Each row's from_unit and to_unit follow the row's own direction, so the 2 → 1 rows read mV
  // then µV.
  EXPECT_EQ(ReadBytes(folder.Path("d.csv")),
            "from,to,from_name,to_name,from_unit,to_unit,frequency,frequency_hz,icoh,gpdc\r\n"
            "1,2,Fz,EMG,µV,mV,0,0,0,0\r\n"
            "1,2,Fz,EMG,µV,mV,0.25,62.5,0.032,0.1\r\n"
            "2,1,EMG,Fz,mV,µV,0,0,0,0\r\n"
            "2,1,EMG,Fz,mV,µV,0.25,62.5,0.00125,0.5\r\n");
}

}  // namespace
}  // namespace arflow
