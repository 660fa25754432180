#pragma once

// --list-events: the events of a recording, for a look before a run.

#include <ostream>
#include <string>

#include "cli/command_line.h"

namespace arflow {

// Writes to out a table of file's events, tab-separated, after the line
// "# FILE": "onset_s	duration_s	description", one event a line in the
// order of their onsets (seconds at the rate of the fastest channel), then
// "description	count", one line for each description. A file that can't
// be read, or states no rate, is refused on err as "FILE: message"; false then.
bool ListEvents(const CliOptions& options, const std::string& file, std::ostream& out, std::ostream& err);

}  // namespace arflow
