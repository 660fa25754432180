#pragma once

// Many trials, one model, from the command line: --trials, every FILE one
// trial, and --epochs, the trials of each FILE cut around its events; with
// --demean for either.

#include <ostream>
#include <string>

#include "cli/command_line.h"
#include "cli/progress_bar.h"

namespace arflow {

// The refusal of trial options that don't go together (--trials with
// --epochs, --name without --trials, --tmin or --tmax without --epochs,
// standard input among trials), or empty.
std::string TrialOptionsRefusal(const CliOptions& options, bool times_given);

// --trials: every FILE prepared as AnalyseFile prepares it, the files on
// every core, their messages in the order of the files (each of them needs
// one sample, the fit counts the observations over all), with the same
// number of series and, for recordings, the same channels and rate; one model
// pooled over them, named after the first FILE or --name, reported under
// that name. True when its files were written.
bool AnalyseTrials(const CliOptions& options, std::ostream& out, std::ostream& err, ProgressBar& progress);

// --epochs: the recording FILE read (its channels and window), its trials cut
// at the events of the descriptions given (prepare/epochs.h), one model
// pooled over them; the count of trials left out as a note. True when its
// files were written.
bool AnalyseEpochs(const CliOptions& options, const std::string& file, std::ostream& out, std::ostream& err,
                   ProgressBar& progress);

}  // namespace arflow
