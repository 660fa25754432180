/*
 * Runs the analyses whose samples come in trials. --trials takes every FILE as one trial of a
 * single joint model, or as several when the recording is epoched. --epochs cuts trials around the
 * events of each recording. AnalyseTrials prepares the files in parallel, checks each against the
 * first, and joins their rows into one matrix with the trial lengths. That matrix goes to
 * RunWindows or AnalysePrepared. AnalyseEpochs prepares one file and cuts it with CutEpochs. Both
 * tell any thrown failure through ReportFailure and return false.
 */
#include "cli/trial_analysis.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "cli/file_analysis.h"
#include "cli/window_run.h"
#include "prepare/epochs.h"
#include "prepare/input_format.h"
#include "toolkit/parallel_for.h"

namespace arflow {

namespace {

// The trials' own samples, each a file's, one after another: their rows
// move into one matrix, so that the samples are never held twice.
Matrix Joined(std::vector<Matrix>& parts, int64_t rows) {
  // NR is an int32_t, so the total is checked before the conversion.
  if (rows > INT32_MAX) throw std::invalid_argument("the trials hold more samples than one run takes (2147483647)");
  Matrix joined;
  joined.NR = static_cast<int32_t>(rows);
  // Every part has the same columns, because Mismatch refused any trial whose series differ.
  joined.NC = parts.front().NC;
  joined.M.Allocate(joined.NR);
  // Rows are 1-based. E.g. parts of 100 and 50 rows fill rows 1 to 100 and then 101 to 150, each
  // row swapped in, not copied, and each part destroyed once its rows are out.
  int32_t row = 1;
  for (Matrix& part : parts) {
    for (int32_t t = 1; t <= part.NR; ++t, ++row) std::swap(joined[row], part[t]);
    Destroy1(part);
  }
  return joined;
}

// Why the source of trial `file` doesn't match the first trial's, or empty.
std::string Mismatch(const SampleSource& first, const SampleSource& source, int32_t first_series, int32_t series) {
  // The checks run in this order, so only the first difference is told.
  if (series != first_series) {
    return "it holds " + std::to_string(series) + " series, the first trial " + std::to_string(first_series) +
           ": every trial needs the same series";
  }
  if (source.channels != first.channels) return "its channels differ from the first trial's: choose the same with --channels";
  if (source.sampling_rate_hz != first.sampling_rate_hz) return "its sampling rate differs from the first trial's";
  return "";
}

}  // namespace

// Returns the first combination of options that is refused, or empty when there is none.
std::string TrialOptionsRefusal(const CliOptions& options, bool times_given) {
  if (options.trials && !options.epochs.empty()) {
    return "--trials takes each FILE as one trial, --epochs cuts the trials of each FILE: give one of them";
  }
  if (!options.name.empty() && !options.trials) return "--name names the results of --trials";
  if (times_given && options.epochs.empty()) return "--tmin and --tmax place the trials of --epochs";
  if ((options.trials || !options.epochs.empty()) &&
      std::find(options.files.begin(), options.files.end(), "-") != options.files.end()) {
    return "trials are read from files: standard input (-) can't be one";
  }
  return "";
}

bool AnalyseTrials(const CliOptions& options, std::ostream& out, std::ostream& err, ProgressBar& progress) {
  const std::string& first = options.files.front();
  // named labels the messages and stands for the results: --name, or else the first FILE.
  const std::string named = options.name.empty() ? first : options.name;
  // --name stands where the first FILE's name would: beside it, or in --outdir.
  const std::size_t separator = first.find_last_of("\\/:");
  // E.g. first "data/a.edf" and --name "all" give "data/all"; a backslash or a colon also counts
  // as a separator.
  const std::string beside_first = separator == std::string::npos ? named : first.substr(0, separator + 1) + named;
  // Without --name, named already holds the first FILE's folder; with --outdir, ResultBase places
  // the name there.
  const std::string base = ResultBase(options.outdir, options.name.empty() || !options.outdir.empty() ? named
                                                                                                      : beside_first);
  auto report = [&](const std::string& message) { err << named << ": " << OneLine(message) << '\n'; };
  auto warn = [&](const std::string& message) { err << named << ": warning: " << OneLine(message) << '\n'; };
  try {
    // The files are read on every core, each into its own store, with its
    // messages kept to be told in the order of the files.
    struct Prepared {
      bool ready = false;
      RunFields fields;
      SampleSource source;
      std::string messages;
    };
    std::vector<Prepared> prepared(options.files.size());
    // BioSig's reader runs in a child process that a fork makes: one at a
    // time, from a process whose other threads hold no lock.
    bool biosig = false;
    // The exists test keeps missing files away from ChooseInputFormat; they are reported in the
    // loop below. Once one BioSig file is found, the || skips the rest.
    for (const std::string& file : options.files)
      biosig = biosig || (std::filesystem::exists(file) && ChooseInputFormat(file, options.format) == InputFormat::kBiosig);
    // With a BioSig file the files are prepared one at a time, on a single thread.
    ParallelFor(static_cast<int32_t>(options.files.size()), [&](int32_t k) {
      const std::string& file = options.files[static_cast<std::size_t>(k)];
      Prepared& trial = prepared[static_cast<std::size_t>(k)];
      // Each trial's refusals and notes are its own file's.
      auto report_file = [&](const std::string& message) { trial.messages += file + ": " + OneLine(message) + "\n"; };
      auto warn_file = [&](const std::string& message) {
        trial.messages += file + ": warning: " + OneLine(message) + "\n";
      };
      if (!std::filesystem::exists(file)) {
        report_file("no such file");
        return;
      }
      // The fit counts the observations over all the trials and names a
      // trial too short for the order.
      trial.ready = PrepareFile(options, file, {report_file, warn_file, report_file}, 1, trial.fields, trial.source);
    }, biosig ? 1 : ThreadLimit());
    std::vector<Matrix> parts;
    Trials trials;
    SampleSource source;
    RunFields fields;
    int64_t rows = 0;
    // Messages are told in the order of the files. The first trial that isn't ready ends the run,
    // so the messages of the files after it are not told.
    for (std::size_t k = 0; k < prepared.size(); ++k) {
      Prepared& trial = prepared[k];
      err << trial.messages;
      if (!trial.ready) return false;
      // The first trial sets the source, the order and the frequencies for the joint run.
      if (parts.empty()) {
        source = trial.source;
        fields.Q = trial.fields.Q;
        fields.NFreq = trial.fields.NFreq;
      } else if (const std::string why = Mismatch(source, trial.source, parts.front().NC, trial.fields.X.NC);
                 !why.empty()) {
        err << options.files[k] << ": " << why << '\n';
        return false;
      }
      rows += trial.fields.X.NR;
      // An epoched recording brings its own trials, in its order.
      const std::vector<int64_t> own = trial.source.trial_lengths;
      // E.g. a.txt of 500 rows and an epoched b.edf of [200, 200] give the lengths 500, 200, 200,
      // named a.txt, b.edf, b.edf.
      for (const int64_t length : own.empty() ? std::vector<int64_t>{trial.fields.X.NR} : own) {
        trials.lengths.push_back(length);
        trials.names.push_back(options.files[k]);
      }
      // Moved, so that Joined can take its rows without a copy.
      parts.push_back(std::move(trial.fields.X));
    }
    fields.X = Joined(parts, rows);
    parts.clear();
    fields.NT = fields.X.NR;
    // The source now describes the joined samples from 0; the trial lengths travel in trials
    // instead.
    source.samples = rows;
    source.first_sample = 0;
    source.trial_lengths.clear();
    if (!options.window.empty()) {
      progress.Start(named);
      RunWindows(options, first, fields, source, base, out, warn, progress, std::move(trials));
      progress.Finish();
      return true;
    }
    AnalysePrepared(options, {first, base, named}, fields, source, std::move(trials), out, warn, progress);
    return true;
  } catch (...) {
    // ReportFailure must run inside the catch; catch (...) gives every failure the one-line
    // report.
    ReportFailure(report, progress);
  }
  return false;
}

bool AnalyseEpochs(const CliOptions& options, const std::string& file, std::ostream& out, std::ostream& err,
                   ProgressBar& progress) {
  auto report = [&](const std::string& message) { err << file << ": " << OneLine(message) << '\n'; };
  auto warn = [&](const std::string& message) { err << file << ": warning: " << OneLine(message) << '\n'; };
  try {
    if (!std::filesystem::exists(file)) {
      report("no such file");
      return false;
    }
    const InputFormat format = ChooseInputFormat(file, options.format);
    // Plain text is refused before anything is prepared.
    if (format == InputFormat::kText) {
      report("plain text holds no events: --epochs cuts the trials of a recording");
      return false;
    }
    const std::vector<std::string> descriptions = EpochDescriptions(options.epochs);
    RunFields fields;
    SampleSource source;
    if (!PrepareFile(options, file, {report, warn, report}, 1, fields, source)) return false;
    // An epoched recording's epochs are its trials already, so cutting them again is refused.
    if (!source.trial_lengths.empty()) {
      report("the recording is epoched already: its " + std::to_string(source.trial_lengths.size()) +
             " epochs are the trials of its model; leave out --epochs");
      return false;
    }
    // The events come from the header of the recording, opened here again in the chosen format.
    const std::vector<RecordingEvent> events = OpenRecording(file, format, options.time_column)->header().events;
    const EpochSpan span = EpochSpanOf(options.tmin, options.tmax, source.sampling_rate_hz);
    // first_sample goes with the samples so the cut can relate the events' positions to the rows
    // of fields.X.
    CutTrials cut = CutEpochs(fields.X, source.first_sample, events, descriptions, span, kCommandLineSpanNames);
    // The uncut samples are freed before fields.X takes the cut ones.
    Destroy1(fields.X);
    // A note about trials left out is told, but the run goes on.
    if (const std::string note = LeftOutTrialsNote(cut.trials); !note.empty()) report(note);
    fields.X = std::move(cut.samples);
    fields.NT = fields.X.NR;
    if (!options.window.empty()) {
      // Windows are time-locked to the events: their times count from them.
      progress.Start(file);
      RunWindows(options, file, fields, source, ResultBase(options.outdir, file), out, warn, progress,
                 std::move(cut.trials), span.offset);
      progress.Finish();
      return true;
    }
    AnalysePrepared(options, {file, ResultBase(options.outdir, file), file}, fields, source, std::move(cut.trials), out,
                    warn, progress);
    return true;
  } catch (...) {
    ReportFailure(report, progress);
  }
  return false;
}

}  // namespace arflow
