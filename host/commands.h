// The subcommands of satrun. Each returns the process's exit status and
// reports bad input as InputError or ModuleError (exit status 2, caught by
// main); none lets a module's failure crash the runner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

enum class ReportFormat { json, text, competition };

struct SolveOptions {
  std::string module_path;
  std::string cnf_path;                  // the file form, or
  std::optional<uint64_t> variables;     // the generated form with
  std::optional<uint32_t> ratio_milli;   // both of these
  std::string seed_hex;
  std::optional<int64_t> fuel;
  std::optional<std::string> hyperparameters;
  std::string hyperparameters_file;
  ReportFormat format = ReportFormat::json;
  std::optional<double> time_limit_seconds;
};
int run_solve(const SolveOptions& options);

struct GenerateOptions {
  std::string seed_hex;
  uint64_t variables = 0;
  uint32_t ratio_milli = 0;
  bool json = false;
};
int run_generate(const GenerateOptions& options);

int run_help(const std::string& module_path);

int run_verify(const std::string& cnf_path, const std::string& solution_path);

struct BenchOptions {
  std::vector<std::string> seed_terms;        // each a comma-separated list
  std::string variables;
  std::string ratio_milli;
  std::optional<int64_t> fuel;
  unsigned threads = 1;
  std::vector<std::string> module_paths;
  std::string output_path;
  std::string plot_path;
};
int run_bench(const BenchOptions& options);

int run_plot(const std::string& input_path, const std::string& output_path);

}  // namespace host
