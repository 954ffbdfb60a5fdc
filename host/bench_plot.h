// The bench's picture, an SVG written here: at the top the solve rate
// against the clause ratio, one line per variable count (and module); below
// it the fuel used and the time taken per run, per difficulty with the
// modules side by side, each on a log scale: the solved runs as a box and
// every run that did not solve as a mark of its own beside it.
#pragma once

#include <string>
#include <vector>

#include "host/bench_run.h"
#include "host/waking_output.h"

namespace host {

std::string plot_svg(const std::vector<BenchRun>& runs);

// Writes plot_svg(runs) to `path`, or to a file opened already (a bench
// opens its --plot before its first run), replacing what it held, and
// closes it; OutputError when it cannot.
void write_plot_file(const std::string& path, const std::vector<BenchRun>& runs);
void write_plot_file(WakingFile& file, const std::vector<BenchRun>& runs);

}  // namespace host
