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

namespace host {

struct BenchModule {
  std::string path;
  std::string digest;
  std::string target;
};

struct BenchChildSettings {
  std::vector<std::string> command;  // the launcher's words, then satrun itself
  std::optional<int64_t> fuel;       // nullopt: each module's own initial value
  std::optional<double> time_limit_seconds;  // of each run
};

// The launcher's words and this executable, as every run is started.
std::vector<std::string> bench_child_command();

// Runs one job to its end. Empty when an interruption of this process
// stopped the run before it completed: such a run has no line.
std::optional<BenchRun> run_bench_job(const BenchJob& job, const BenchModule& module,
                                      const BenchChildSettings& settings);

}  // namespace host
