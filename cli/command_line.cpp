/*
 * Turns arflow-cli's argument list into one of four outcomes: the options of a run, a request for
 * help, a request for the version, or a usage error with its message. AddOptions binds most
 * options straight to fields of a CliOptions, while --threads and --measures land in plain strings
 * that ParseCommandLine checks and converts only after CLI11 has parsed. The checks after parsing
 * run in a fixed order, help first and the window options last, so the first check that fails
 * gives the message. UsageText holds the help text that is shown in place of CLI11's own.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <optional>

#include "cli/spectra_outputs.h"
#include "cli/window_run.h"
#include "cli/trial_analysis.h"
#include "prepare/integer_field.h"

namespace arflow {

namespace {

// The names of --measures, comma-separated; "all" for every one. iCoh and
// gPDC are the run's own tables, written in any case.
std::optional<std::string> ParseMeasures(const std::string& list, std::vector<ModelMeasure>& measures) {
  // Holds every accepted name in the order typed, duplicates included; nothing reaches measures
  // until the whole list has been read, so a refused list leaves measures as it was.
  std::vector<ModelMeasure> asked;
  std::size_t start = 0;
  // The test is <= rather than < so that the text after the last comma is read too; an empty list,
  // or one ending in a comma, therefore yields an empty name that is looked up like any other.
  while (start <= list.size()) {
    // find gives npos when no comma is left, and min clamps it to the list's end. For "pdc,dtf":
    // the comma at 3 gives "pdc" and start 4; then npos clamps to 7, giving "dtf" and start 8,
    // which ends the loop.
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string name = list.substr(start, comma - start);
    start = comma + 1;
    // These two are skipped rather than added, so they never appear in measures, and typing them
    // is not an error.
    if (name == "icoh" || name == "gpdc") continue;
    // "all" adds every known measure and may stand beside other names; the duplicates this makes
    // are dropped by the final pass.
    if (name == "all") {
      for (const ModelMeasureName& known : ModelMeasureNames()) asked.push_back(known.measure);
      continue;
    }
    const std::optional<ModelMeasure> measure = MeasureNamed(name);
    if (!measure) {
      // The refusal lists icoh and gpdc first, then each known name in table order.
      std::string names = "icoh, gpdc";
      for (const ModelMeasureName& known : ModelMeasureNames()) names += ", " + std::string(known.name);
      return "--measures: no measure is named \"" + name + "\"; the names are " + names + ", or all";
    }
    asked.push_back(*measure);
  }
  // Keeps each known measure at most once, in the order of ModelMeasureNames rather than the order
  // typed; measures is appended to, not cleared.
  for (const ModelMeasureName& known : ModelMeasureNames())
    if (std::find(asked.begin(), asked.end(), known.measure) != asked.end()) measures.push_back(known.measure);
  // No message means the list was accepted.
  return std::nullopt;
}

// threads and measures are collected as raw text because their checks run after parsing; help and
// version are plain flags that ParseCommandLine reads once CLI11 is done.
void AddOptions(CLI::App& app, CliOptions& options, std::string& threads, std::string& measures, bool& help,
                bool& version) {
  // Our own usage text is the help: it says more than CLI11's would.
  app.set_help_flag();
  // A plain flag, so that ParseCommandLine rather than CLI11 decides when help is shown, also
  // after a parse error.
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
  app.add_option("--series", options.series);
  app.add_option("--order", options.order);
  app.add_option("--samples", options.samples);
  app.add_option("--freqs", options.freqs);
  app.add_option("--max-order", options.max_order);
  // A value outside the list fails the parse with a ParseError, which ParseCommandLine turns into
  // a UsageError; option_text only sets how the value is named.
  app.add_option("--criterion", options.criterion)
      ->check(CLI::IsMember({"aic", "bic", "hq", "fpe"}))
      ->option_text("aic|bic|hq|fpe");
  app.add_option("--whiteness-lags", options.whiteness_lags);
  app.add_option("--eigenvalues", options.eigenvalues)
      ->check(CLI::IsMember({"largest", "all"}))
      ->option_text("largest|all");
  app.add_option("--format", options.format)
      ->check(CLI::IsMember({"text", "csv", "tsv", "edf", "bdf", "gdf", "brainvision", "biosig"}))
      ->option_text("FORMAT");
  app.add_option("--channels", options.channels);
  app.add_option("--start", options.start);
  app.add_option("--duration", options.duration);
  app.add_option("--time-column", options.time_column);
  app.add_option("--significance", options.significance)
      ->check(CLI::IsMember({"asymptotic", "surrogate"}))
      ->option_text("asymptotic|surrogate");
  app.add_option("--alpha", options.alpha);
  app.add_flag("--fdr", options.fdr);
  app.add_option("--surrogates", options.surrogates);
  app.add_option("--seed", options.seed);
  app.add_option("--threads", threads);
  app.add_option("--measures", measures);
  app.add_flag("--fast", options.fast);
  app.add_option("--outdir", options.outdir);
  app.add_flag("--csv", options.csv);
  app.add_flag("--plot", options.plot);
  app.add_flag("--list-events", options.list_events);
  app.add_flag("--strict", options.strict);
  app.add_option("--window", options.window);
  app.add_option("--step", options.step);
  app.add_flag("--netcdf", options.netcdf);
  app.add_flag("--trials", options.trials);
  app.add_option("--name", options.name);
  app.add_option("--epochs", options.epochs);
  app.add_option("--tmin", options.tmin);
  app.add_option("--tmax", options.tmax);
  app.add_option("--demean", options.demean)
      ->check(CLI::IsMember({"trial", "ensemble", "none"}))
      ->option_text("trial|ensemble|none");
  // The positional FILE takes every argument that isn't an option, in the order given.
  app.add_option("FILE", options.files);
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  // The same text serves as the app's name and its description.
  CLI::App app("arflow-cli", "arflow-cli");
  CliOptions options;
  bool help = false;
  bool version = false;
  std::string threads;
  std::string measures;
  AddOptions(app, options, threads, measures, help, version);
  // CLI11 takes the arguments in reverse order.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    // A parse error still gives help when --help was typed: the flag may be unset if parsing
    // stopped before reaching it, so the arguments are searched as well, though only for the long
    // form.
    if (help || std::find(args.begin(), args.end(), "--help") != args.end()) return ShowHelp{};
    return UsageError{error.what()};
  }
  // Help wins over every other outcome, including --version and the refusals below.
  if (help) return ShowHelp{};
  // Only the count can tell a typed --series from its empty default.
  options.series_given = app.count("--series") > 0;
  if (version) return ShowVersion{};
  // This is checked before the file list, so a command with --plot and no file reports the
  // plotting first.
  if (options.plot && !CanPlot()) return UsageError{"--plot is not available: this arflow-cli was built without Qt"};
  if (options.files.empty()) return UsageError{"no sample file given"};
  // The count of --tmin and --tmax is passed because their non-empty defaults can't show whether
  // either was typed.
  if (const std::string refusal = TrialOptionsRefusal(options, app.count("--tmin") + app.count("--tmax") > 0);
      !refusal.empty()) {
    return UsageError{refusal};
  }
  // Without --threads, threads stays 0, meaning every core; a value ParseIntegerField rejects, or
  // one below 1 such as 0, is refused.
  if (app.count("--threads") > 0) {
    const std::optional<int32_t> limit = ParseIntegerField(threads);
    if (!limit || *limit < 1) {
      return UsageError{"--threads must be a whole number of at least 1, not \"" + threads + "\""};
    }
    options.threads = *limit;
  }
  // Only a typed --measures is parsed; without it measures stays empty and only the iCoh and gPDC
  // tables are written.
  if (app.count("--measures") > 0) {
    if (const std::optional<std::string> refusal = ParseMeasures(measures, options.measures)) {
      return UsageError{*refusal};
    }
  }
  // Surrogate parameters imply the surrogate method, and this test runs first, so --seed 3 with
  // --fdr gives "surrogate". A typed --significance is never overwritten, since both tests need it
  // empty.
  if (options.significance.empty() && (!options.surrogates.empty() || !options.seed.empty())) {
    options.significance = "surrogate";
  }
  // Only while still empty: --alpha or --fdr alone asks for the asymptotic thresholds.
  if (options.significance.empty() && (!options.alpha.empty() || options.fdr)) options.significance = "asymptotic";
  // This runs last, once the significance method has been settled.
  if (const std::optional<std::string> refusal = WindowOptionsRefusal(options)) return UsageError{*refusal};
  return options;
}

std::string UsageText() {
  return R"(Usage: arflow-cli [OPTION]... FILE...
Fits a multivariate autoregressive model to the time series in each FILE and
writes its noise covariance and AR matrices, and the iCoh and gPDC spectra of
every ordered pair of series, next to FILE:
  NAME-Noisevar-ARcoeff.txt  NAME-iCoh.txt  NAME-gPDC.txt
and the record of the run, with the checks of the model: NAME-model.json.
FILE - reads the samples from standard input; its results are named stdin-...
and need --outdir.

Options:
  --series N    number of time series, the values on each line (default: the
                values on the first data line of each file); for a
                recording, the number of channels chosen
  --order P     order of the autoregressive model (default 3), or "auto" to
                choose it for each file from the information criteria of
                the orders 1 to --max-order
  --max-order PMAX
                with --order auto, the largest order compared (default
                round(12 (NT/100)^(1/4)), at most what the file allows)
  --criterion aic|bic|hq|fpe
                with --order auto, the criterion whose minimum chooses the
                order (default aic); the smaller order wins a tie
  --samples NT  number of time samples, the lines; 0 counts them (default 0)
  --freqs NF    number of discrete frequencies from zero to Nyquist, a power
                of two from 8 to 4096 (default 128)
  --whiteness-lags H
                lags of the residual whiteness test, more than the order
                (default max(2P, 20))
  --eigenvalues largest|all
                the eigenvalues of the companion matrix that NAME-model.json
                lists: every one while the series times the order is at most
                512, and for a larger model the 64 of largest modulus
                (largest, the default), or every one at any size (all; for
                64 series at order 20 it takes a second or two more)
  --format FORMAT
                how to read each FILE: text (the plain numbers above), csv
                or tsv (delimited text with a header row of channel names),
                edf or bdf, brainvision, eeglab (a .set, with its .fdt
                beside it), gdf or biosig (through BioSig); by default the
                extension says: .csv, .tsv, .edf, .bdf, .gdf, .vhdr, .set,
                and plain text for any other
  --channels LIST
                the channels of a recording to analyse, in series order:
                names, numbers from 1, ranges of either (1-8, A1-A8) and
                types (eeg, eog, ecg, emg, misc, stim), comma-separated
                (default every channel but the trigger channels); --series
                is then their number
  --start T     where the window of a recording starts, in seconds from its
                first sample, or in samples with an "s" suffix: 640s
  --duration T  the window's length, in seconds or samples, as --start
                (default to the end)
  --time-column NAME
                the column of a delimited file that holds each sample's time
                in seconds; its even spacing gives the sampling rate
  --significance asymptotic|surrogate
                also write NAME-iCoh-threshold.txt and NAME-gPDC-threshold.txt,
                the null threshold of each measure at every pair and
                frequency: from the asymptotic distribution of the estimates
                (the default), or the quantile of the measures of surrogate
                files whose series have random Fourier phases (the null of
                no coupling at all); NAME-model.json records the method
  --alpha A     the significance level, in (0, 0.5] (default 0.01); the
                thresholds are pointwise
  --fdr         also apply Benjamini-Hochberg at level A over all pairs and
                frequencies of each measure (recorded in NAME-model.json)
  --surrogates S
                the number of surrogates, at least 20 (default 100)
  --seed N      the seed of the surrogates' random phases (default 1): the
                same seed gives the same thresholds on any number of cores
  --threads N   use at most N threads for each run (default every core); the
                results are the same to the byte for any N
  --fast        the fast fit for large recordings: the same model from
                normal equations in double (BLAS, LAPACK), every value within
                1e-9 relative of the exact fit where the lagged covariance is
                well conditioned, with a warning where an estimated error
                above 1e-6 puts its digits at risk; also for --order auto
                and the surrogates
  --outdir DIR  write the results into DIR instead, under the same names
  --csv         also write NAME-spectra.csv, one row per ordered pair of
                series and frequency: from,to,frequency,icoh,gpdc, the
                frequency in cycles per sample (the form R and pandas read);
                for a recording also from_name,to_name, from_unit,to_unit
                when it states units, and frequency_hz when its rate is known
  --measures LIST
                the measures of each model, comma-separated (default
                icoh,gpdc, the tables always written): also pdc, dtf, gdtf,
                ffdtf, ddtf, coh, pcoh and sgc, each written as a table
                NAME-PDC.txt, NAME-DTF.txt, NAME-gDTF.txt, NAME-ffDTF.txt,
                NAME-dDTF.txt, NAME-Coh.txt, NAME-pCoh.txt, NAME-sGC.txt
                in the tables' format and a column of --csv; gc, the
                conditional Granger causality of each pair with its F test,
                as NAME-GC.txt; or all (see "The measures" in the README).
                With --significance surrogate each also has its thresholds,
                NAME-PDC-threshold.txt, ..., NAME-GC-threshold.txt, and its
                p-values; asymptotic gives pdc's alone
  --plot        also draw NAME-iCoh.png and NAME-gPDC.png, the grids of
                spectra (row: to, column: from), without any display
  --list-events list the events of each recording instead of analysing it:
                after a line "# FILE", a table of onset_s, duration_s and
                description, then one of each description's count
  --strict      refuse a file whose model has a warning, writing nothing
                for it (the warnings are those below)
  --window LEN  a model at every position of a window of LEN seconds (or
                samples with an "s" suffix: 1024s) sliding over the
                recording, instead of one model: NAME-iCoh.nc, NAME-gPDC.nc
                (MNE-Connectivity's SpectroTemporalConnectivity files),
                NAME-models.nc and NAME-model.json; the fast fit's
                arithmetic, each window updated from blocks instead of refit;
                with --plot the time-frequency grids NAME-iCoh.png and
                NAME-gPDC.png; over trials of one length (--trials,
                --epochs, an epoched set) windows time-locked to them, each
                pooling the same span of every trial, times from the event
  --step STEP   with --window, the distance between window starts, as LEN
                (default LEN); LEN is best a whole number of steps
  --netcdf      also write NAME-iCoh.nc and NAME-gPDC.nc, the spectra as
                MNE-Connectivity's SpectralConnectivity files, and one of
                each spectral measure of --measures (NAME-PDC.nc, ...)
  --trials      every FILE is one trial of one model (the same channels,
                any lengths): the fit pooled over them, every lag inside its
                own trial; the results are named after the first FILE
  --name NAME   with --trials, the name of the results instead
  --epochs DESC[,DESC...]
                the trials of each FILE, one model pooled over them, cut
                around each of its events of these descriptions (see
                --list-events), from --tmin to --tmax
  --tmin T, --tmax T
                with --epochs, where each trial starts and ends relative to
                its event, in seconds (as MNE's Epochs) or in samples with an
                "s" suffix (default -0.2 and 0.5); a trial that leaves the
                recording is left out, with a note of how many
  --demean trial|ensemble|none
                how the trials are centred: each trial's own means (trial,
                the default), first the mean over the trials at each time
                point then each trial's (ensemble; trials of one length), or
                not at all (none)
  --help        show this text
  --version     show the version

The paths of the files written go to standard output, one a line; each file
that is refused or fails is reported on standard error as "FILE: message".
What makes a model questionable is said there as "FILE: warning: message",
and recorded in NAME-model.json: the order chosen is the largest compared,
the order search stopped early, the model is not stable, its residuals are
not white, fewer than 10 samples per coefficient, a trigger or annotation
channel among the series, or the fast fit's digits at risk.
Exit status: 0 when every file was analysed, 1 when any was refused or failed
(the others are still analysed), 2 for a usage error.
)";
}

}  // namespace arflow
