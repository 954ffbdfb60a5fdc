/*
 * Gathers the lines of several files into one account of a grid. Each line is checked against the
 * grid of the first one and against the span of values seen so far, then filed under its job index
 * in an ordered map. A walk over that map afterwards yields the runs in job order, the gaps
 * between them and the jobs with several lines. Lines without a grid bypass all of this and are
 * returned in the order read; the two kinds may not be mixed.
 */
#include "host/bench_merge.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <set>

#include "host/dimacs_reader.h"
#include "host/input_stream.h"

namespace host {
namespace {

// The first line with a grid sets the digest and job count that the later ones must match. The
// count matters as much as the digest, because it bounds the job indices and the search for
// missing jobs.
void check_same_grid(MergedLines& merged, const FiledRun& filed, const std::string& first_place) {
  const BenchJob& job = filed.run.job;
  if (merged.grid.empty()) {
    merged.grid = job.grid;
    merged.grid_jobs = job.grid_jobs;
  }
  if (job.grid != merged.grid || job.grid_jobs != merged.grid_jobs)
    throw InputError(filed.where + ": a line of another grid (" + job.grid + " of " + std::to_string(job.grid_jobs) +
                     " jobs; " + first_place + " is of " + merged.grid + " of " + std::to_string(merged.grid_jobs) +
                     " jobs)");
  if (job.index >= merged.grid_jobs)
    throw InputError(filed.where + ": job " + std::to_string(job.index) + " is outside its grid of " +
                     std::to_string(merged.grid_jobs) + " jobs");
}

std::string job_text(const BenchJob& job) {
  return "seed " + job.seed_hex.substr(0, 16) + "..., variables " + std::to_string(job.variables) + ", ratio-milli " +
         std::to_string(job.ratio_milli) + ", module #" + std::to_string(job.module_index + 1);
}

// The values each dimension of the grid takes in its lines. A grid of J
// jobs is seeds x variable counts x ratios x modules, so the values seen
// can never span more than J jobs: a line edited to a difficulty of its
// own shows once the lines hold enough of the grid.
class GridSpan {
 public:
  // For a grid of 4 jobs, lines with 2 seeds and 2 variable counts span 4 and pass. A line with a
  // third variable count makes it 2 x 3 = 6, more than 4, and that line is refused. The line named
  // is the one that tipped the product, which need not be the edited one.
  void add(const FiledRun& filed, uint64_t grid_jobs) {
    const BenchJob& job = filed.run.job;
    seeds_.insert(job.seed_hex);
    variables_.insert(job.variables);
    ratios_.insert(job.ratio_milli);
    // Module indices count from 0, so a line of index 2 implies three modules even if the other
    // two have not been seen yet.
    modules_ = std::max<uint64_t>(modules_, job.module_index + 1);
    // Multiplied as doubles, because a product of four counts could wrap around in 64 bits and
    // slip under the limit.
    const double span = static_cast<double>(seeds_.size()) * static_cast<double>(variables_.size()) *
                        static_cast<double>(ratios_.size()) * static_cast<double>(modules_);
    if (span > static_cast<double>(grid_jobs))
      throw InputError(filed.where + ": " + job_text(job) + " lies beyond its grid of " + std::to_string(grid_jobs) +
                       " jobs: with the other lines that makes " + std::to_string(seeds_.size()) + " seeds x " +
                       std::to_string(variables_.size()) + " variable counts x " + std::to_string(ratios_.size()) +
                       " ratios x " + std::to_string(modules_) + " modules");
  }

 private:
  std::set<std::string> seeds_;
  std::set<uint64_t> variables_;
  std::set<uint32_t> ratios_;
  uint64_t modules_ = 0;
};

// Lines of one job (a job run twice) describe the same job.
void check_same_job(const std::vector<FiledRun>& lines) {
  // Needs at least one line. The first serves as the reference for the rest.
  const BenchJob& first = lines.front().run.job;
  for (const FiledRun& filed : lines) {
    const BenchJob& job = filed.run.job;
    if (job.seed_hex != first.seed_hex || job.variables != first.variables || job.ratio_milli != first.ratio_milli ||
        job.module_index != first.module_index)
      throw InputError(filed.where + ": job " + std::to_string(job.index) + " is " + job_text(job) + " here but " +
                       job_text(first) + " at " + lines.front().where + ": one of the lines was edited");
  }
}

std::string range_text(uint64_t first, uint64_t last) {
  return first == last ? std::to_string(first) : std::to_string(first) + ".." + std::to_string(last);
}

std::string job_ranges(const std::vector<uint64_t>& jobs, std::size_t shown) {
  std::string text;
  std::size_t ranges = 0, i = 0;
  for (; i < jobs.size() && ranges < shown; ++ranges) {
    std::size_t end = i;
    while (end + 1 < jobs.size() && jobs[end + 1] == jobs[end] + 1) ++end;
    text += (ranges ? ", " : "") + range_text(jobs[i], jobs[end]);
    i = end + 1;
  }
  if (i < jobs.size()) text += " and " + std::to_string(jobs.size() - i) + " more";
  return text;
}

}  // namespace

MergedLines merge_lines_files(const std::vector<std::string>& paths, bool take_gridless) {
  MergedLines merged;
  std::vector<FiledRun> gridless;
  std::map<uint64_t, std::vector<FiledRun>> by_job;
  std::string first_place;
  GridSpan span;
  for (const std::string& path : paths) {
    const std::string name = path == "-" ? "<stdin>" : path;
    LinesFile file = read_lines_file_at(path, name);
    if (file.unfinished_line) merged.cut_files.push_back(name);
    for (FiledRun& filed : file.runs) {
      const bool has_grid = !filed.run.job.grid.empty();
      if (!has_grid && !take_gridless)
        throw InputError(filed.where +
                         ": the line carries no grid (written by an older satrun), so it cannot be "
                         "checked against the others");
      // Each kind is refused once a line of the other kind has been kept, whichever came first and
      // in whichever file.
      if (has_grid ? !gridless.empty() : !by_job.empty())
        throw InputError(filed.where + ": lines with a grid and lines without one (an older satrun's) are mixed");
      if (!has_grid) {
        gridless.push_back(std::move(filed));
        continue;
      }
      if (first_place.empty()) first_place = filed.where;
      // This has to precede the span check, which relies on merged.grid_jobs being set by the
      // first line.
      check_same_grid(merged, filed, first_place);
      span.add(filed, merged.grid_jobs);
      by_job[filed.run.job.index].push_back(std::move(filed));
    }
  }
  if (!gridless.empty()) {
    // The grid stays empty here, so complete() is false for such lines even though no job is
    // listed as missing.
    merged.runs = std::move(gridless);
    return merged;
  }
  // `next` is the lowest job not yet accounted for. In a grid of 5 with lines for jobs 0 and 3,
  // the loop adds 1 and 2 on reaching job 3, and the loop after it adds 4.
  uint64_t next = 0;
  for (auto& [job, lines] : by_job) {
    for (; next < job; ++next) merged.missing.push_back(next);
    next = job + 1;
    check_same_job(lines);
    if (lines.size() > 1) {
      DoubledJob doubled{job, {}};
      // The places are copied before the first line is moved out below.
      for (const FiledRun& filed : lines) doubled.places.push_back(filed.where);
      merged.doubled.push_back(std::move(doubled));
    }
    merged.runs.push_back(std::move(lines.front()));
  }
  for (; next < merged.grid_jobs; ++next) merged.missing.push_back(next);
  return merged;
}

std::vector<BenchRun> merged_runs(const MergedLines& merged) {
  std::vector<BenchRun> runs;
  runs.reserve(merged.runs.size());
  for (const FiledRun& filed : merged.runs) runs.push_back(filed.run);
  return runs;
}

// Lines of module index 2 alone give three entries. The two that no line names get "module #1" and
// "module #2", so the result can be indexed by module without gaps.
std::vector<std::string> merged_module_paths(const MergedLines& merged) {
  std::vector<std::string> paths;
  for (const FiledRun& filed : merged.runs) {
    const std::size_t index = filed.run.job.module_index;
    if (index >= paths.size()) paths.resize(index + 1);
    if (paths[index].empty()) paths[index] = filed.run.module;
  }
  for (std::size_t index = 0; index < paths.size(); ++index)
    if (paths[index].empty()) paths[index] = "module #" + std::to_string(index + 1);
  return paths;
}

// The same `shown` limits the ranges of missing jobs and, separately, the number of doubled jobs
// listed. Nothing is written when there is nothing to report.
void describe_gaps(std::ostream& out, const std::string& command, const MergedLines& merged, std::size_t shown) {
  for (const std::string& name : merged.cut_files)
    out << command << ": " << name << ": its last line is cut short (a bench still running, or killed); "
        << "that run is not counted\n";
  if (!merged.missing.empty())
    out << command << ": the grid " << merged.grid << " is incomplete: " << merged.missing.size() << " of its "
        << merged.grid_jobs << " jobs have no line: " << job_ranges(merged.missing, shown) << "\n";
  for (std::size_t i = 0; i < merged.doubled.size() && i < shown; ++i) {
    const DoubledJob& doubled = merged.doubled[i];
    out << command << ": job " << doubled.job << " has " << doubled.places.size() << " lines:";
    for (const std::string& place : doubled.places) out << " " << place;
    out << "\n";
  }
  if (merged.doubled.size() > shown)
    out << command << ": and " << merged.doubled.size() - shown << " more jobs with several lines\n";
}

}  // namespace host
