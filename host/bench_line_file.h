// A file of bench lines read back: by a bench that resumes into it, and by
// `satrun summary` and `satrun plot` over the files of a sweep's shards.
//
// A bench writes each line whole, newline included, in one write, so a last
// line without its newline is the trace of a bench that was killed in the
// middle of a write: it is no run, and its job runs again. Every whole line
// must be a run, or the file is refused: a line is never dropped silently.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/bench_run.h"
#include "host/bench_shard.h"

namespace host {

struct FiledRun {
  BenchRun run;
  std::string text;   // the line as written, without its newline
  std::string where;  // "FILE:LINE"
};

struct LinesFile {
  std::vector<FiledRun> runs;    // the whole lines, in file order (blank lines skipped)
  uint64_t whole_bytes = 0;      // up to the end of the last whole line
  bool unfinished_line = false;  // a last line without its newline followed
};

// Reads `text` as the lines of the file `name`. Throws InputError naming
// FILE:LINE for a whole line that is not a bench run line.
LinesFile read_lines_file(const std::string& text, const std::string& name);
// The same for the file `path` ("-" is standard input), read line by line
// within bench_lines_bound (bounded_read.h): a bad line is refused before
// the rest is read.
LinesFile read_lines_file_at(const std::string& path, const std::string& name);

// Checks that every line of `file` is a run of this grid and shard, and
// that no job is there twice; throws InputError naming FILE:LINE otherwise.
// `grid` is the whole grid, stamped (bench_grid.h).
void check_resumable(const LinesFile& file, const std::vector<BenchJob>& grid, const BenchShard& shard);

// Stable, so that a job's lines (when doubled) keep their order.
void sort_by_job(std::vector<BenchRun>& runs);

// Rewrites the regular file `path` with its lines in job order, through a
// new file renamed over it, so that a bench whose runs finished out of order
// leaves the order a one-thread bench writes; no rewrite when the lines are
// in order already. Throws OutputError when the new file cannot be written
// (the old one is then left as it was).
void put_in_job_order(const std::string& path);

}  // namespace host
