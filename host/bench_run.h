// One run of a bench: a (seed, difficulty, module) job and what its child
// process reported. The JSON line of a run is its exchange form, read back by
// `satrun plot`: the job's figures, the run's and those of the child's report.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/report_fields.h"
#include "host/run_endings.h"
#include "host/run_report.h"

namespace host {

struct BenchJob {
  std::string seed_hex;
  std::optional<uint64_t> seed_index;  // the integer k of an integer seed
  uint64_t variables = 0;
  uint32_t ratio_milli = 0;
  std::size_t module_index = 0;
  uint64_t index = 0;      // in the whole grid, from 0
  std::string grid{};      // the grid's digest (bench_grid.h)
  uint64_t grid_jobs = 0;  // the grid's job count
};

struct BenchRun {
  BenchJob job;
  std::string module;  // path as given
  uint64_t clauses = 0;
  int exit_status = -1;                        // of the child; -1 when it died by a signal
  bool completed = false;                      // the child produced a report
  RunReport report;                            // the child's figures; without a report, `result` says why
  std::optional<std::string> solution_digest;  // of the last save's true variables
  std::string module_digest;
  std::string module_target;
  std::string host_target;
  std::string host_build;
  std::string process_keys;                  // of the run's module process, 128 hex digits
  std::optional<double> time_limit_seconds;  // of the run
};

// How a run ended, as plots and tables tell runs apart (run_endings.h): by
// the line's `ending`, or for a line written before it existed by its exit
// status and result.
Ending ending_of(const BenchRun& run);
RunEnd run_end(const BenchRun& run);

// The figures a bench line adds to the report's own (report_fields()).
std::span<const Field<BenchJob>> bench_job_fields();
std::span<const Field<BenchRun>> bench_run_fields();

nlohmann::ordered_json bench_run_json(const BenchRun& run);
// Throws InputError naming `where` when a field is missing or of the wrong kind.
BenchRun bench_run_from_json(const nlohmann::json& json, const std::string& where);

// Takes the figures of the JSON report a run's child printed into `run`
// (the solution as its digest); throws nlohmann::json::exception naming the
// key when one is missing or of the wrong type.
void take_child_report(const nlohmann::json& report, BenchRun& run);

// FNV-1a 64 over the decimal list "v1 v2 ..." of true variables, in hex:
// equal digests mean equal solutions.
std::string solution_digest(const std::vector<uint64_t>& true_variables);

// The file name of a module path, which is how tables and plots name it.
std::string module_name(const std::string& path);

}  // namespace host
