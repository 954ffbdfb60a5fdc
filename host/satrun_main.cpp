// satrun: the host runner. Parses the command line and hands each
// subcommand to its own file; every input or module error ends here with a
// message on standard error and exit status 2, every output that could not
// be written with exit status 5.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <limits>

#include "host/build_info.h"
#include "host/commands.h"
#include "host/dimacs_reader.h"
#include "host/module_session.h"
#include "host/output_error.h"

namespace {

constexpr int usage_status = 2;
constexpr int output_status = 5;

// Standard output is buffered, so a full disk or a closed pipe often shows
// only when the last buffer is written: a command's status stands only once
// everything it printed has reached its destination.
int flush_standard_output(int status) {
  std::cout.flush();
  if (!std::cout.good() || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::cerr << "satrun: standard output could not be written\n";
    return output_status;
  }
  return status;
}

void add_module_option(CLI::App& command, std::string& path) {
  command.add_option("--module", path, "solver module (default: ../lib/libnative_sat.so beside satrun)");
}

int run_command(int argc, char** argv) {
  CLI::App app{"satrun: loads a SAT solver module, runs it on challenges, checks and measures the results"};
  app.require_subcommand(1);
  const std::string default_module = host::default_module_path();

  host::SolveOptions solve;
  solve.module_path = default_module;
  std::string solve_report = "json";
  std::string solve_format;
  uint64_t solve_variables = 0;
  uint32_t solve_ratio = 0;
  std::string hyperparameters;
  CLI::App* solve_command = app.add_subcommand("solve", "solve one challenge, from a DIMACS file or generated");
  add_module_option(*solve_command, solve.module_path);
  CLI::Option* cnf = solve_command->add_option("--cnf", solve.cnf_path, "DIMACS CNF file ('-' for standard input)");
  CLI::Option* variables = solve_command->add_option("--variables", solve_variables, "variables of the generated challenge");
  CLI::Option* ratio = solve_command->add_option("--ratio-milli", solve_ratio, "clauses per variable, in thousandths");
  cnf->excludes(variables)->excludes(ratio);
  variables->needs(ratio);
  ratio->needs(variables);
  solve_command->add_option("--seed", solve.seed_hex, "32-byte seed as 64 hex digits")->required();
  solve_command->add_option("--fuel", solve.fuel, "fuel budget written before the call");
  solve_command->add_option("--time-limit", solve.time_limit_seconds, "stop the run after this many seconds")
      ->check(CLI::PositiveNumber);
  CLI::Option* text = solve_command->add_option("--hyperparameters", hyperparameters, "hyperparameter text (JSON object)");
  CLI::Option* text_file = solve_command->add_option("--hyperparameters-file", solve.hyperparameters_file,
                                                     "file whose bytes are passed as the hyperparameter text");
  text->excludes(text_file);
  solve_command->add_option("--report", solve_report, "report form")->check(CLI::IsMember({"json", "text"}));
  solve_command->add_option("--format", solve_format, "output convention")->check(CLI::IsMember({"competition"}));

  host::GenerateOptions generate;
  std::string generate_format = "dimacs";
  CLI::App* generate_command = app.add_subcommand("generate", "write the instance for a seed and a difficulty");
  generate_command->add_option("--seed", generate.seed_hex, "32-byte seed as 64 hex digits")->required();
  generate_command->add_option("--variables", generate.variables, "number of variables")->required();
  generate_command->add_option("--ratio-milli", generate.ratio_milli, "clauses per variable, in thousandths")->required();
  generate_command->add_option("--format", generate_format, "output form")->check(CLI::IsMember({"dimacs", "json"}));

  std::string help_module = default_module;
  CLI::App* help_command = app.add_subcommand("help", "call the module's help");
  add_module_option(*help_command, help_module);

  std::string verify_cnf, verify_solution;
  CLI::App* verify_command = app.add_subcommand("verify", "check an assignment against a DIMACS formula");
  verify_command->add_option("--cnf", verify_cnf, "DIMACS CNF file")->required();
  verify_command->add_option("--solution", verify_solution, "`v` lines or a list of true variables")->required();

  host::BenchOptions bench;
  CLI::App* bench_command = app.add_subcommand("bench", "run every combination of seeds, difficulties and modules");
  bench_command->add_option("--seeds", bench.seed_terms, "A..B, k or 64 hex digits, comma-separated")->required();
  bench_command->add_option("--variables", bench.variables, "comma-separated variable counts")->required();
  bench_command->add_option("--ratio-milli", bench.ratio_milli, "comma-separated clause ratios in thousandths")->required();
  bench_command->add_option("--fuel", bench.fuel, "fuel budget of every run");
  bench_command->add_option("--threads", bench.threads, "runs at once")->check(CLI::Range(1u, 4096u));
  bench_command->add_option("--module", bench.module_paths, "solver modules; with two, runs are paired");
  bench_command->add_option("--output", bench.output_path, "file for the JSON lines (default: standard output)");
  bench_command->add_option("--plot", bench.plot_path, "SVG file for the plot");

  std::string plot_input, plot_output;
  CLI::App* plot_command = app.add_subcommand("plot", "draw the SVG plot from bench JSON lines");
  plot_command->add_option("--input", plot_input, "bench JSON lines ('-' for standard input)")->required();
  plot_command->add_option("--output", plot_output, "SVG file")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);
    std::cerr << "satrun: " << error.what() << "\n(run 'satrun --help' or 'satrun COMMAND --help')\n";
    return usage_status;
  }

  try {
    if (solve_command->parsed()) {
      if (solve.cnf_path.empty() && variables->count() == 0)
        throw host::InputError("solve needs --cnf FILE or --variables N --ratio-milli R");
      if (variables->count()) {
        solve.variables = solve_variables;
        solve.ratio_milli = solve_ratio;
      }
      if (text->count()) solve.hyperparameters = hyperparameters;
      solve.format = !solve_format.empty() ? host::ReportFormat::competition
                     : solve_report == "text" ? host::ReportFormat::text
                                              : host::ReportFormat::json;
      return host::run_solve(solve);
    }
    if (generate_command->parsed()) {
      generate.json = generate_format == "json";
      return host::run_generate(generate);
    }
    if (help_command->parsed()) return host::run_help(help_module);
    if (verify_command->parsed()) return host::run_verify(verify_cnf, verify_solution);
    if (bench_command->parsed()) {
      if (bench.module_paths.empty()) bench.module_paths.push_back(default_module);
      return host::run_bench(bench);
    }
    if (plot_command->parsed()) return host::run_plot(plot_input, plot_output);
  } catch (const host::OutputError& error) {
    std::cerr << "satrun: " << error.what() << '\n';
    return output_status;
  } catch (const host::InputError& error) {
    std::cerr << "satrun: " << error.what() << '\n';
    return usage_status;
  } catch (const host::ModuleError& error) {
    std::cerr << "satrun: " << error.what() << '\n';
    return usage_status;
  } catch (const std::exception& error) {
    std::cerr << "satrun: " << error.what() << '\n';
    return usage_status;
  }
  return usage_status;
}

}  // namespace

int main(int argc, char** argv) { return flush_standard_output(run_command(argc, argv)); }
