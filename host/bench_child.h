// One bench job as a child process: `satrun solve ... --report json` started
// from this executable, whose JSON report becomes the job's run.
//
// Why child processes: the module's counters are process-wide, so two calls
// running at once in one process would mix their fuel and memory figures;
// and a run that overdraws its budget ends its whole process with status 87.
// The result of a job is exactly what `satrun solve` with the same arguments
// prints.
//
// SATRUN_BENCH_LAUNCHER, when set, is a command prefix (words separated by
// spaces, the first looked up in PATH) that every child runs under: an
// emulator for a foreign-architecture build, or `taskset -c 2` to pin runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/bench_run.h"
#include "host/child_process.h"

namespace host {

struct BenchModule {
  std::string path;
  std::string digest;
  std::string target;
};

// A run reports within its own time limit plus the grace its stop takes;
// past this margin the bench stops the run itself.
inline constexpr double report_margin_seconds = 5;

struct BenchChildSettings {
  std::vector<std::string> command;          // the launcher's words, then satrun itself
  bool in_workers = true;                    // runs forked by run workers (bench_worker.h), else one exec each
  std::optional<int64_t> fuel;               // nullopt: each module's own initial value
  std::optional<double> time_limit_seconds;  // of each run
};

// The launcher's words and this executable, as every run is started.
std::vector<std::string> bench_child_command();

// A job's run before it ran: the job's and the module's figures, and the
// keys its module process is to read (drawn here, so that the line records
// them whichever path runs it).
BenchRun new_bench_run(const BenchJob& job, const BenchModule& module, const BenchChildSettings& settings);

// Takes what a `satrun solve` of the run printed and how it ended into
// `run`: its report, or why there is none.
void take_solve_result(const ChildResult& child, BenchRun& run);

// Runs one job to its end as a `satrun solve` process of its own. Empty when an interruption of this process
// stopped the run before it completed: such a run has no line.
std::optional<BenchRun> run_bench_job(const BenchJob& job, const BenchModule& module,
                                      const BenchChildSettings& settings);

}  // namespace host
