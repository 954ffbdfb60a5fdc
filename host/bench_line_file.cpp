/*
 * Reads bench lines back into runs and checks them. Both readers pass each whole line through the
 * same path: blank lines are skipped, the JSON is parsed into a run, and the run's difficulty is
 * checked, with the place carried along for error messages. A resuming bench then compares the
 * runs with its own grid and shard, and a finished one sorts its file by job index.
 */
#include "host/bench_line_file.h"

#include <algorithm>
#include <map>

#include "host/bounded_read.h"
#include "host/commands.h"
#include "host/dimacs_reader.h"
#include "host/file_replacement.h"
#include "host/input_stream.h"
#include "host/instance_source.h"
#include "host/output_error.h"

namespace host {
namespace {

// A bench job is a generated challenge: its variable count is one the
// generator takes, and a run that reported has the clause count its
// difficulty gives, so an edited `variables` or `ratio_milli` shows.
void check_difficulty(const BenchRun& run, const std::string& where) {
  const BenchJob& job = run.job;
  if (job.variables < 1 || job.variables > largest_generated_variable_count)
    throw InputError(where + ": variables " + std::to_string(job.variables) + " is no bench difficulty (1 to " +
                     std::to_string(largest_generated_variable_count) + ")");
  // A run without a report has no clause count to compare, so only its variable count is checked.
  if (!run.completed) return;
  const uint64_t clauses = generated_clause_count(job.variables, job.ratio_milli);
  if (run.clauses != clauses)
    throw InputError(where + ": " + std::to_string(run.clauses) + " clauses, but variables " +
                     std::to_string(job.variables) + " at ratio-milli " + std::to_string(job.ratio_milli) + " give " +
                     std::to_string(clauses) + ": the line does not describe its job");
}

FiledRun filed_run(const std::string& line, const std::string& where) {
  // With exceptions turned off, text that is not JSON parses to a discarded value. That is not an
  // object either, so one check refuses both and names the place.
  const nlohmann::json json = nlohmann::json::parse(line, nullptr, false);
  if (!json.is_object()) throw InputError(where + ": not a JSON object");
  BenchRun run = bench_run_from_json(json, where);
  check_difficulty(run, where);
  return {std::move(run), line, where};
}

// Compares what decides the work of a job. The index is not compared, because the caller has
// already used it to pick the grid's job.
bool same_job(const BenchJob& a, const BenchJob& b) {
  return a.seed_hex == b.seed_hex && a.variables == b.variables && a.ratio_milli == b.ratio_milli &&
         a.module_index == b.module_index;
}

// One whole line of the file (blank lines are skipped).
void take_line(LinesFile& file, std::string_view line, uint64_t number, const std::string& name) {
  // The carriage return is in the set so that an empty line with a Windows line ending counts as
  // blank. A skipped line still uses up its number, which keeps FILE:LINE true to the file.
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
  file.runs.push_back(filed_run(std::string(line), name + ":" + std::to_string(number)));
}

}  // namespace

LinesFile read_lines_file(const std::string& text, const std::string& name) {
  LinesFile file;
  std::size_t start = 0;
  for (uint64_t number = 1;; ++number) {
    const std::size_t end = text.find('\n', start);
    // No newline is left, so what remains is either nothing or a cut line. "a\nb" ends with
    // whole_bytes 2 and unfinished_line true; "a\n" ends with 2 and false.
    if (end == std::string::npos) {
      file.unfinished_line = start < text.size();
      break;
    }
    take_line(file, std::string_view(text).substr(start, end - start), number, name);
    start = end + 1;
    file.whole_bytes = start;
  }
  return file;
}

LinesFile read_lines_file_at(const std::string& path, const std::string& name) {
  LinesFile file;
  const LinesRead read = read_bounded_lines(
      path, bench_lines_bound, [&](std::string_view line, uint64_t number) { take_line(file, line, number, name); });
  file.whole_bytes = read.whole_bytes;
  file.unfinished_line = read.unfinished_line;
  return file;
}

void check_resumable(const LinesFile& file, const std::vector<BenchJob>& grid, const BenchShard& shard) {
  // An empty grid has an empty digest, and then every line is refused: one without a grid by the
  // first check below, one with a grid by the second.
  const std::string digest = grid.empty() ? std::string() : grid.front().grid;
  std::map<uint64_t, const FiledRun*> seen;
  for (const FiledRun& filed : file.runs) {
    const BenchJob& job = filed.run.job;
    if (job.grid.empty())
      throw InputError(filed.where +
                       ": the line carries no grid (written before lines carried one): "
                       "give this bench another --output file");
    if (job.grid != digest)
      throw InputError(filed.where + ": a line of another grid (" + job.grid + "; this bench's grid is " + digest +
                       "): give this bench another --output file");
    // The range test must come first, since the index comes from the file and is used as a
    // subscript right after it.
    if (job.index >= grid.size() || !same_job(job, grid[job.index]))
      throw InputError(filed.where + ": job " + std::to_string(job.index) +
                       " is not the job of that index in this grid");
    if (!shard.holds(job.index))
      throw InputError(filed.where + ": job " + std::to_string(job.index) + " belongs to shard " +
                       BenchShard{job.index % shard.count, shard.count}.text() + ", not to this bench's " +
                       shard.text());
    // emplace leaves an existing entry alone, so on a repeat `found` still points to the earlier
    // line, which the message names.
    if (const auto [found, fresh] = seen.emplace(job.index, &filed); !fresh)
      throw InputError(filed.where + ": job " + std::to_string(job.index) + " is there twice (also " +
                       found->second->where + ")");
  }
}

void sort_by_job(std::vector<BenchRun>& runs) {
  std::stable_sort(runs.begin(), runs.end(),
                   [](const BenchRun& a, const BenchRun& b) { return a.job.index < b.job.index; });
}

void put_in_job_order(const std::string& path) {
  LinesFile file = read_lines_file_at(path, path);
  auto by_job = [](const FiledRun& a, const FiledRun& b) { return a.run.job.index < b.run.job.index; };
  if (std::is_sorted(file.runs.begin(), file.runs.end(), by_job)) return;
  std::stable_sort(file.runs.begin(), file.runs.end(), by_job);
  std::string text;
  // Uses the text as it was read instead of writing the run out anew, so each line keeps its exact
  // bytes. Blank lines and an unfinished last line are not among the runs and do not reach the new
  // file.
  for (const FiledRun& filed : file.runs) text += filed.text + '\n';
  if (!replace_file(path, text))
    throw OutputError("could not put the lines of " + path +
                      " in job order (they are all there, in the order "
                      "the runs finished)");
}

}  // namespace host
