/*
 * Prepares a run's inputs from plain text or from a recording and fills the SampleSource that
 * tells where the samples came from. PrepareInput chooses the format, refuses the recording
 * options for plain text, and sends plain text and missing files straight to PrepareRun. Otherwise
 * PrepareRecording opens the reader, chooses the channels, rewrites the series and sample-count
 * fields from the recording, and gives PrepareRun a LoadSamples hook that reads the window once
 * the run's sample count is settled. Each refusal goes through ShowMessage and returns false; when
 * a stream is asked for, the samples stay unread and a stream over them is returned.
 */
#include "prepare/input_preparation.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

#include "prepare/file_exists.h"
#include "prepare/input_format.h"
#include "prepare/integer_field.h"
#include "toolkit/child_reader.h"

namespace arflow {

namespace {

// ShowMessage is optional; the refusal returns false whether or not it is set.
bool Refuse(const PreparationHooks& hooks, const std::string& message) {
  if (hooks.ShowMessage) hooks.ShowMessage(message);
  return false;
}

bool PrepareRecording(const FieldTexts& texts, const InputRequest& request, InputFormat format, RunFields& fields,
                      const PreparationHooks& hooks, SampleSource& source, std::unique_ptr<SampleStream>* stream) {
  std::unique_ptr<RecordingReader> reader;
  ChannelChoice choice;
  try {
    reader = OpenRecording(fields.FN, format, request.time_column);
    choice = ChooseChannels(request.selection, reader->header());
    // The epoch check runs against the default window here, before PrepareRun, and again in the
    // hook once the run's count is known.
    CheckEpochsWhole(reader->header(), choice.selection.first, choice.selection.count);
  } catch (const ReaderFailure& error) {
    // A ReaderFailure's message is shown as it stands, without the "error in file" prefix that a
    // RecordingError gets.
    return Refuse(hooks, error.what());
  } catch (const RecordingError& error) {
    return Refuse(hooks, std::string("error in file: ") + error.what());
  } catch (const std::invalid_argument& error) {
    return Refuse(hooks, error.what());
  }
  RecordingSelection& selection = choice.selection;
  const auto channels = static_cast<int32_t>(selection.channels.size());
  if (channels < 2) {
    return Refuse(hooks, "choose at least 2 channels: the analysis needs 2 time series or more");
  }
  if (request.series_given) {
    // A series count that doesn't parse is not refused here; only one that parses and differs is.
    const std::optional<int32_t> series = ParseIntegerField(texts.Ptxt);
    if (series && *series != channels) {
      return Refuse(hooks, "the number of time series (" + std::to_string(*series) + ") differs from the " +
                               std::to_string(channels) + " channels chosen from the recording");
    }
  }
  FieldTexts recording_texts = texts;
  // PrepareRun sees the channel count as the number of series, whatever the user typed.
  recording_texts.Ptxt = std::to_string(channels);
  const std::optional<int32_t> samples = ParseIntegerField(texts.NTtxt);
  // A count of 0 means the whole window: a window of 3000 samples makes the field "3000".
  if (samples && *samples == 0) {
    if (selection.count > std::numeric_limits<int32_t>::max()) {
      return Refuse(hooks, "the window holds " + std::to_string(selection.count) +
                               " samples, more than one run takes (2147483647): choose a shorter one with --duration");
    }
    recording_texts.NTtxt = std::to_string(selection.count);
  } else if (samples && *samples > selection.count) {
    return Refuse(hooks, "error in number of time samples: the window holds " + std::to_string(selection.count));
  }

  PreparationHooks recording_hooks = hooks;
  // The hook holds references to this call's locals, so it is only valid while PrepareRecording is
  // running.
  recording_hooks.LoadSamples = [&](RunFields& run) {
    if (samples && *samples == 0 && hooks.ShowSampleCount) hooks.ShowSampleCount(std::to_string(run.NT));
    // The window is cut to the count PrepareRun settled on, and a shorter window can break the
    // whole-epochs rule, so the check runs again.
    selection.count = run.NT;
    try {
      CheckEpochsWhole(reader->header(), selection.first, selection.count);
      // When streaming, nothing is read here; the stream built at the end reads the same
      // selection.
      if (stream) return true;
      reader->Read(selection, run.X);
    } catch (const ReaderFailure& error) {
      // On every failure run.X is passed to Destroy1 before the refusal.
      Destroy1(run.X);
      return Refuse(hooks, error.what());
    } catch (const RecordingError& error) {
      Destroy1(run.X);
      return Refuse(hooks, std::string("error in file: ") + error.what());
    } catch (const std::invalid_argument& error) {
      Destroy1(run.X);
      return Refuse(hooks, error.what());
    }
    return true;
  };
  if (!PrepareRun(recording_texts, fields, recording_hooks)) return false;

  source.format = reader->header().format;
  source.channels.clear();
  source.units.clear();
  source.types.clear();
  // selection.channels holds places in the header's channel list, in the chosen order, so the
  // lists of names, units and types follow that order.
  for (int32_t k : selection.channels) {
    const ChannelHeader& channel = reader->header().channels[k];
    source.channels.push_back(channel.name);
    source.units.push_back(channel.unit);
    source.types.push_back(channel.type);
  }
  source.left_out = choice.left_out;
  if (hooks.Note) {
    for (const std::string& channel : choice.left_out) hooks.Note("left out: " + channel);
    // The note is written only when some two neighbouring units differ, that is, when the units
    // are not all the same.
    if (std::adjacent_find(source.units.begin(), source.units.end(), std::not_equal_to<>()) != source.units.end()) {
      std::string units;
      for (std::size_t j = 0; j < source.units.size(); ++j) {
        units += (j == 0 ? "" : ", ") + source.channels[j] + " in " + (source.units[j].empty() ? "no stated unit" : source.units[j]);
      }
      hooks.Note("the channels are in different units (" + units + "): each series keeps its own");
    }
  }
  source.sampling_rate_hz = choice.rate_hz;
  source.first_sample = selection.first;
  source.samples = fields.NT;
  std::vector<RecordingEvent> in_window;
  for (const RecordingEvent& event : reader->header().events) {
    // Only events inside the samples taken are counted: with first 1000 and 500 samples, onset
    // 1499 counts and 1500 doesn't.
    if (event.onset >= source.first_sample && event.onset - source.first_sample < source.samples) {
      in_window.push_back(event);
    }
  }
  source.event_counts = EventCounts(in_window);
  source.trial_lengths = reader->header().trial_lengths;
  // The reader is moved into the stream, so the header can't be read through it after this.
  if (stream) *stream = RecordingSampleStream(std::move(reader), selection);
  return true;
}

}  // namespace

bool PrepareInput(const FieldTexts& texts, const InputRequest& request, RunFields& fields,
                  const PreparationHooks& hooks, SampleSource& source, std::unique_ptr<SampleStream>* stream) {
  InputFormat format = InputFormat::kText;
  try {
    format = ChooseInputFormat(fields.FN, request.format);
  } catch (const std::invalid_argument& error) {
    return Refuse(hooks, error.what());
  }
  const SelectionTexts& chosen = request.selection;
  if (format == InputFormat::kText &&
      !(chosen.channels.empty() && chosen.start.empty() && chosen.duration.empty() && request.time_column.empty())) {
    return Refuse(hooks, "--channels, --start, --duration and --time-column choose from recordings (CSV, TSV, EDF, "
                         "BDF, GDF, BrainVision, EEGLAB); this file is read as plain text");
  }
  // A missing file gets the seed's messages, in the seed's order.
  if (format == InputFormat::kText || fields.FN.empty() || !FileExists(fields.FN)) {
    source = SampleSource{};
    PreparationHooks text_hooks = hooks;
    // When a stream is asked for, PrepareRun is told to leave the samples in the file.
    text_hooks.leaveSamplesInFile = stream != nullptr;
    if (!PrepareRun(texts, fields, text_hooks)) return false;
    source.samples = fields.NT;
    // The stream reads the file with the sample and series counts PrepareRun settled on.
    if (stream) *stream = TextSampleStream(fields.FN, fields.NT, fields.P);
    return true;
  }
  return PrepareRecording(texts, request, format, fields, hooks, source, stream);
}

}  // namespace arflow
