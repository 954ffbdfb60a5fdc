/*
 * Turns one bench run into a flat JSON object and back, and works out how the run ended.
 * take_child_report fills a BenchRun from the child's report, bench_run_json writes it out and
 * bench_run_from_json rebuilds it later. Writing and reading walk the same three field tables
 * (job, run, report), so a row added to a table here takes effect in both directions. ending_of
 * classifies a run from its report, falling back on the exit status for older lines.
 */
#include "host/bench_run.h"

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "host/dimacs_reader.h"
#include "host/fnv1a.h"

namespace host {

// The space between numbers keeps lists apart that would otherwise run together: {1, 23} hashes "1
// 23" and {12, 3} hashes "12 3". Order counts too, so the variables must come in a consistent
// order.
std::string solution_digest(const std::vector<uint64_t>& true_variables) {
  Fnv1a hash;
  for (std::size_t i = 0; i < true_variables.size(); ++i) {
    if (i) hash.add(" ");
    hash.add(std::to_string(true_variables[i]));
  }
  return hash.hex();
}

Ending ending_of(const BenchRun& run) {
  if (!run.completed) return Ending::no_report;
  if (const std::optional<Ending> named = ending_named(run.report.ending)) return *named;
  // Older lines: satrun solve's statuses tell what the report does not.
  if (run.report.solved) return Ending::solved;
  if (run.report.fuel_exhausted) return Ending::fuel_exhausted;
  // Rows that end as solved or unsolved, and error_result, are passed over: a status found only
  // there is left to the signal test and the result text below.
  for (const EndingRow& row : ending_table())
    if (row.exit_status == run.exit_status && row.end != RunEnd::solved && row.end != RunEnd::unsolved &&
        row.ending != Ending::error_result)
      return row.ending;
  // The shell convention for death by a signal, 128 plus its number: 130 for SIGINT (2), 143 for
  // SIGTERM (15).
  if (run.exit_status == 128 + SIGINT || run.exit_status == 128 + SIGTERM) return Ending::interrupted;
  return run.report.result == "ok" ? Ending::unsolved : Ending::error_result;
}

RunEnd run_end(const BenchRun& run) { return ending_row(ending_of(run)).end; }

std::string module_name(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  // A path ending in a slash has an empty file name and is shown whole.
  return name.empty() ? path : name;
}

namespace {

using S = FieldSource;
using K = FieldKind;
using P = Presence;

const Field<BenchJob> job_table[] = {
    {"grid", "grid", S::bench, K::text, &BenchJob::grid, P::defaulted},
    {"job", "job", S::bench, K::count, &BenchJob::index, P::defaulted},
    {"grid_jobs", "grid jobs", S::bench, K::count, &BenchJob::grid_jobs, P::defaulted},
    {"seed", "seed", S::bench, K::text, &BenchJob::seed_hex},
    {"seed_index", "seed index", S::bench, K::count, &BenchJob::seed_index, P::nullable},
    {"variables", "variables", S::bench, K::count, &BenchJob::variables},
    {"ratio_milli", "ratio-milli", S::bench, K::count, &BenchJob::ratio_milli},
    {"module_index", "module index", S::bench, K::count, &BenchJob::module_index},
};

const Field<BenchRun> run_table[] = {
    {"module", "module", S::bench, K::text, &BenchRun::module},
    {"clauses", "clauses", S::challenge, K::count, &BenchRun::clauses},
    {"exit_status", "exit status", S::process, K::integer, &BenchRun::exit_status},
    {"completed", "completed", S::process, K::flag, &BenchRun::completed},
    {"solution_digest", "solution digest", S::checker, K::text, &BenchRun::solution_digest, P::nullable},
    {"module_digest", "module digest", S::bench, K::text, &BenchRun::module_digest, P::defaulted},
    {"module_target", "module target", S::bench, K::text, &BenchRun::module_target, P::defaulted},
    {"host_target", "host target", S::bench, K::text, &BenchRun::host_target, P::defaulted},
    {"host_build", "host build", S::bench, K::text, &BenchRun::host_build, P::defaulted},
    {"process_keys", "process keys", S::process, K::text, &BenchRun::process_keys, P::defaulted},
    {"time_limit", "time limit", S::bench, K::seconds, &BenchRun::time_limit_seconds, P::nullable},
};

}  // namespace

std::span<const Field<BenchJob>> bench_job_fields() { return job_table; }
std::span<const Field<BenchRun>> bench_run_fields() { return run_table; }

nlohmann::ordered_json bench_run_json(const BenchRun& run) {
  nlohmann::ordered_json json;
  put_json_fields(json, run.job, bench_job_fields());
  put_json_fields(json, run, bench_run_fields());
  put_json_fields(json, run.report, report_fields());
  return json;
}

// Errors of the JSON library become InputError with `where` in front; other exceptions pass
// through unchanged.
BenchRun bench_run_from_json(const nlohmann::json& json, const std::string& where) {
  BenchRun run;
  try {
    take_json_fields(json, run.job, bench_job_fields());
    take_json_fields(json, run, bench_run_fields());
    take_json_fields(json, run.report, report_fields());
  } catch (const nlohmann::json::exception& error) {
    throw InputError(where + ": not a bench run line: " + error.what());
  }
  return run;
}

void take_child_report(const nlohmann::json& report, BenchRun& run) {
  ChallengeSource source;
  report_from_json(report, run.report, source);
  run.clauses = source.clause_count;
  // Cleared first so that a report without an assignment cannot leave an earlier digest in `run`.
  // The digest has to be taken before last_assignment is dropped below.
  run.solution_digest.reset();
  if (run.report.last_assignment) run.solution_digest = solution_digest(true_variables(*run.report.last_assignment));
  // The assignment itself stays out of the bench: the digest tells solutions apart.
  run.report.last_assignment.reset();
}

}  // namespace host
