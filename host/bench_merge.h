// The lines of one sweep gathered from any set of files, such as the files
// of its shards in any order: all of one grid, each job once, in job order,
// with the jobs that have no line and those that have several named. The
// lines carry their grid and its job count, so no command line is needed to
// tell what is missing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/bench_line_file.h"

namespace host {

struct DoubledJob {
  uint64_t job = 0;
  std::vector<std::string> places;  // "FILE:LINE" of each of its lines
};

struct MergedLines {
  std::string grid;  // empty for lines of an older satrun (see below)
  uint64_t grid_jobs = 0;
  std::vector<FiledRun> runs;          // one per job that has a line (its first), in job order
  std::vector<uint64_t> missing;       // jobs of the grid without a line
  std::vector<DoubledJob> doubled;     // jobs with more than one line
  std::vector<std::string> cut_files;  // files whose last line was cut short (not counted)
  bool complete() const { return !grid.empty() && missing.empty() && doubled.empty(); }
};

// Reads the files ("-" is standard input). Throws InputError naming
// FILE:LINE for a whole line that is not a run, a line of another grid than
// the first line's (or of the same digest with another job count), a job
// index outside the grid, and, unless `take_gridless`, a line without a
// grid. With `take_gridless`, lines written before lines carried their grid
// (all of them, then) are taken as they stand, in file order, unchecked.
MergedLines merge_lines_files(const std::vector<std::string>& paths, bool take_gridless);

// The runs, in job order.
std::vector<BenchRun> merged_runs(const MergedLines& merged);

// The module paths by module index, as the lines give them.
std::vector<std::string> merged_module_paths(const MergedLines& merged);

// Says on `out` what keeps the grid from being complete: the files whose
// last line was cut short, the jobs without a line (as ranges, "4, 7..9")
// and the jobs with several, each with its places (at most `shown` listed).
void describe_gaps(std::ostream& out, const std::string& command, const MergedLines& merged, std::size_t shown = 20);

}  // namespace host
