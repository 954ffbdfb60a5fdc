// The bench's picture, an SVG written here: on the left the solve rate
// against the clause ratio, one line per variable count (and module); on
// the right the distribution of fuel used per difficulty and module, as
// boxes (quartiles), whiskers (10th to 90th percentile) and the median.
#pragma once

#include <string>
#include <vector>

#include "host/bench_run.h"

namespace host {

std::string plot_svg(const std::vector<BenchRun>& runs);

// Writes plot_svg(runs) to `path`; OutputError when it cannot.
void write_plot_file(const std::string& path, const std::vector<BenchRun>& runs);

// Reads bench JSON lines (blank lines skipped); InputError naming the line
// for one that is not a run.
std::vector<BenchRun> read_bench_lines(const std::string& text, const std::string& name);

}  // namespace host
