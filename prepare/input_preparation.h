#pragma once

// The preparation of a run from any sample file: plain text goes through the
// seed's preparation unchanged; a recording (delimited text with channel
// names, or a biosignal file) is opened, its channels and window chosen, and
// loaded through the same checks of the other fields.

#include <memory>
#include <string>

#include "prepare/channel_selection.h"
#include "prepare/run_preparation.h"
#include "toolkit/recording.h"
#include "toolkit/sample_stream.h"

namespace arflow {

struct InputRequest {
  std::string format;  // empty: from the extension (see ChooseInputFormat)
  std::string time_column;
  SelectionTexts selection;
  // False when the series text is only a default: a recording then runs with
  // the channels chosen. When true, a recording refuses a series count that
  // differs from them.
  bool series_given = true;
};

// For plain text, PrepareRun(texts, fields, hooks), and source describes the
// samples read. For a recording, the series count is that of the channels
// chosen, and a sample text of 0 takes the whole window (shown through
// ShowSampleCount); any other count takes the window's first samples, and
// one beyond it is refused. A recording that can't be read, or a choice that
// doesn't fit it, is refused with one message, "error in file: ..." or the
// option's own. Returns what PrepareRun returns.
//
// With `stream`, the samples are left in the file (fields.X stays empty) and
// *stream reads them piece by piece, the same values (PreparationHooks::
// leaveSamplesInFile).
bool PrepareInput(const FieldTexts& texts, const InputRequest& request, RunFields& fields,
                  const PreparationHooks& hooks, SampleSource& source,
                  std::unique_ptr<SampleStream>* stream = nullptr);

}  // namespace arflow
