// The subcommands of satrun. Each returns the process's exit status and
// reports bad input as InputError or ModuleError (exit status 2, caught by
// main) and output that could not be written as OutputError (exit status 5);
// none lets a module's failure crash the runner. The options arrive checked
// and with their defaults filled in by the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/process_keys.h"

namespace host {

enum class ReportFormat { json, text, competition };

// The generator accepts counts from 1 to 2^31 - 2 (a literal must fit in 32
// signed bits, and 2^31 - 1 leaves its draw range empty).
inline constexpr uint64_t largest_generated_variable_count = (uint64_t{1} << 31) - 2;

struct SolveOptions {
  std::string module_path;
  std::string cnf_path;                 // the file form, or
  std::string challenge_path;           // a JSON challenge record, or
  std::optional<uint64_t> variables;    // the generated form with
  std::optional<uint32_t> ratio_milli;  // both of these
  std::string seed_hex;                 // 64 hex digits
  std::optional<int64_t> fuel;          // nullopt: the module's own initial value
  std::optional<std::string> hyperparameters;
  std::string hyperparameters_file;
  ReportFormat format = ReportFormat::json;
  std::optional<double> time_limit_seconds;  // stop the run after this long
  bool quiet = false;                        // competition form: no c lines
  bool witness = true;                       // competition form: v lines
  std::optional<ProcessKeys> process_keys;   // nullopt: drawn from the system for this run
};
int run_solve(const SolveOptions& options);

struct GenerateOptions {
  std::string seed_hex;  // 64 hex digits
  uint64_t variables = 0;
  uint32_t ratio_milli = 0;
  bool json = false;
  bool quiet = false;  // DIMACS without the comment line
};
int run_generate(const GenerateOptions& options);

// `satrun module-help`: the module's own help text.
int run_help(const std::string& module_path);

struct VerifyOptions {
  std::string cnf_path;
  std::string solution_path;
  bool quiet = false;  // nothing printed: the exit status says
};
int run_verify(const VerifyOptions& options);

struct BenchOptions {
  std::vector<std::string> seed_terms;  // each a comma-separated list
  std::string variables;
  std::string ratio_milli;
  std::optional<int64_t> fuel;  // nullopt: each module's own initial value
  unsigned threads = 1;
  bool side_by_side = false;  // a seed's modules at once on one processor
  bool exec_per_run = false;  // each run a satrun solve process, not forked by a run worker
  bool check = false;         // parse, open the modules, tell the grid, run nothing
  std::vector<std::string> module_paths;
  std::string output_path;
  std::string plot_path;
  bool quiet = false;                        // no progress line and no summary
  std::optional<double> time_limit_seconds;  // of each run
  uint64_t shard_index = 0;                  // run the jobs j of the grid with
  uint64_t shard_count = 1;                  // j % shard_count == shard_index
};
int run_bench(const BenchOptions& options);

// The hidden `satrun run-worker` that a bench starts per thread (run_worker.h).
int run_worker();

// Over the lines files of a bench, or of the shards of a sweep in any order.
int run_plot(const std::vector<std::string>& input_paths, const std::string& output_path);

struct SummaryOptions {
  std::vector<std::string> input_paths;
  std::string lines_path;  // the merged lines, in job order
};
int run_summary(const SummaryOptions& options);

struct ReplayOptions {
  std::string path;             // a JSON report or a file of bench lines
  std::optional<uint64_t> job;  // only this job's line
  unsigned threads = 1;         // runs made again at once
};
int run_replay(const ReplayOptions& options);

}  // namespace host
